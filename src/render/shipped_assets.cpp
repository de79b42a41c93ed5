#include "render/shipped_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString shippedAssetsFolder() {
    const QString fromEnv = qEnvironmentVariable("HV_CARD_EDITOR_ASSETS");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    if (!QCoreApplication::instance())
        return {};
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("assets"));
    if (QFileInfo(beside).isDir())
        return beside;
    // Set by CMake from the install layout (bin and data folders may be configured).
    const QString installed = QDir::cleanPath(bin.filePath(QStringLiteral(HV_ASSETS_FROM_BINDIR)));
    if (QFileInfo(installed).isDir())
        return installed;
    return beside;
}
