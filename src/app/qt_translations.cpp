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

QString installQtTranslations(const QLocale& locale) {
    for (const auto& translator : installed())
        QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    QString baseFile;
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return baseFile;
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
    if (baseFile.isEmpty())
        logInfo(logger(),
                QStringLiteral("no Qt translation for %1 in %2")
                    .arg(locale.name(), qtTranslationFolders().join(QStringLiteral(", "))));
    return baseFile;
}
