/*
 * Shows a label and a combo box of the controller's data set names, and sends a name the user
 * picks to the controller as the chosen set. refresh brings the box back into line with the
 * controller's names and choice. m_filling stays set while refresh changes the box, so the box's
 * own change signals are not taken for a user's choice.
 */
#include "editor/data/data_set_picker.h"

#include "editor/home_controller.h"
#include "editor/screen/screen_style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

DataSetPicker::DataSetPicker(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("dataSetPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(8);
    auto* label = screen::buildLabel(
        QStringLiteral("数据集"), screen::font(screen::Role::bodyLarge), screen::buttonText, this);
    row->addWidget(label);
    m_box = new QComboBox(this);
    m_box->setObjectName(QStringLiteral("dataSetBox"));
    m_box->setAccessibleName(QStringLiteral("预览所用的数据集"));
    m_box->setMinimumWidth(160);
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(m_box);
    row->addWidget(m_box);
    row->addStretch(1);
    connect(m_box, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        // Clearing the box reports an empty name, and refresh's own changes are made while
        // m_filling is set; neither counts as a choice.
        if (!m_filling && !name.isEmpty())
            m_controller->chooseDataSet(name);
    });
    refresh();
}

void DataSetPicker::refresh() {
    const QStringList names = m_controller->dataSetNames();
    m_filling = true;
    QStringList shown;
    for (int i = 0; i < m_box->count(); ++i)
        shown << m_box->itemText(i);
    // The items are rebuilt only when the names differ, so an unchanged list keeps its items and
    // its selection.
    if (shown != names) {
        m_box->clear();
        m_box->addItems(names);
    }
    m_box->setCurrentText(m_controller->dataSetName());
    m_filling = false;
    // With no names the picker hides itself.
    setVisible(!names.isEmpty());
}
