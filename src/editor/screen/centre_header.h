#pragma once
// The header over the preview: the "文件" menu's button (put in front by the screen), undo
// and redo, "清空", the brand, "发送到服务器" and "保存". It only shows and reports: the screen
// decides what a press does.

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QToolButton;

class CentreHeader final : public QWidget {
    Q_OBJECT
public:
    explicit CentreHeader(QWidget* parent = nullptr);

    // Puts a control in front of the others (the "文件" button).
    void insertLeading(QWidget* control);
    void setHistoryEnabled(bool canUndo, bool canRedo);

    QToolButton* undoButton() const { return m_undo; }
    QToolButton* redoButton() const { return m_redo; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* saveButton() const { return m_save; }

signals:
    void undoPressed();
    void redoPressed();
    void clearPressed();
    void sendPressed();
    void savePressed();

private:
    QHBoxLayout* m_row;
    QToolButton* m_undo;
    QToolButton* m_redo;
    QPushButton* m_clear;
    QPushButton* m_send;
    QPushButton* m_save;
};
