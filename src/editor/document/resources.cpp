/*
 * Resolves shipped resources against the assets folder and reads them whole, turning a failure to
 * open into a ResourceError that names the relative path and the system's reason.
 */
#include "editor/document/resources.h"

#include "render/shipped_assets.h"

#include <QDir>
#include <QFile>

QString assetsFolder() {
    return shippedAssetsFolder();
}

QString assetPath(const QString& relative) {
    return QDir(assetsFolder()).filePath(relative);
}

QByteArray readAsset(const QString& relative) {
    QFile file(assetPath(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        throw ResourceError("cannot read " + relative.toStdString() + ": " +
                            file.errorString().toStdString());
    }
    return file.readAll();
}
