#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

#include "base/logger.h"
#include "render/shipped_assets.h"

namespace {

// The catalogues of the Qt modules the editor shows texts of.
constexpr const char* kCatalogues[] = {"qtbase"};

// Texts that Qt's own catalogues leave untranslated: the file dialogs' type column (Qt
// 6.4's qtbase_zh_CN has no QAbstractFileIconProvider) and QScintilla's context menu
// (QScintilla ships no Chinese catalogue). Asked before the loaded catalogues; a text it
// does not know goes on to them.
class ChineseGapsTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Entry {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static constexpr Entry kEntries[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
            {"QsciScintilla", "&Undo", "撤销(&U)"},
            {"QsciScintilla", "&Redo", "重做(&R)"},
            {"QsciScintilla", "Cu&t", "剪切(&T)"},
            {"QsciScintilla", "&Copy", "复制(&C)"},
            {"QsciScintilla", "&Paste", "粘贴(&P)"},
            {"QsciScintilla", "Delete", "删除"},
            {"QsciScintilla", "Select All", "全选"},
        };
        if (!context || !source)
            return {};
        for (const Entry& e : kEntries)
            if (qstrcmp(e.context, context) == 0 && qstrcmp(e.source, source) == 0)
                return QString::fromUtf8(e.chinese);
        return {};
    }
};

std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

} // namespace

QStringList qtTranslationFolders() {
    QStringList folders;
    const QString assets = shippedAssetsFolder();
    if (!assets.isEmpty())
        folders << QDir::cleanPath(assets + QStringLiteral("/../translations"));
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return folders;
}

QString installQtTranslations(const QLocale& system) {
    for (const auto& translator : installed())
        QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    QString baseFile;
    if (system.language() == QLocale::English)
        return baseFile;
    // The C/POSIX locale names no language: Qt's texts follow the interface, in Chinese,
    // as the catalogue's texts do (AppLocale::fromQLocale).
    const QLocale locale =
        system.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : system;
    // The file dialogs' dates ("18 Dec") too: Qt's widgets format with the default locale.
    if (system.language() == QLocale::C)
        QLocale::setDefault(locale);
    for (const char* catalogue : kCatalogues) {
        for (const QString& folder : qtTranslationFolders()) {
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"),
                                  folder))
                continue;
            if (baseFile.isEmpty())
                baseFile = translator->filePath();
            QCoreApplication::installTranslator(translator.get());
            installed().push_back(std::move(translator));
            break;
        }
    }
    if (locale.language() == QLocale::Chinese) {
        // Installed last, so asked first.
        auto gaps = std::make_unique<ChineseGapsTranslator>();
        QCoreApplication::installTranslator(gaps.get());
        installed().push_back(std::move(gaps));
    }
    if (baseFile.isEmpty())
        logInfo(logger(),
                QStringLiteral("no Qt translation for %1 in %2")
                    .arg(locale.name(), qtTranslationFolders().join(QStringLiteral(", "))));
    return baseFile;
}
