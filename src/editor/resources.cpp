/*
 * Finds the editor's assets folder and reads files from it, throwing ResourceError when a file
 * cannot be opened.
 */
#include "editor/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QString assetsFolder() {
    // When this environment variable is set and non-empty it replaces the "assets" folder beside
    // the executable; cleanPath normalises its separators and "..".
    const QString fromEnv = qEnvironmentVariable("HV_CARD_EDITOR_ASSETS");
    if (!fromEnv.isEmpty()) {
        return QDir::cleanPath(fromEnv);
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

QString assetPath(const QString& relative) {
    return QDir(assetsFolder()).filePath(relative);
}

QByteArray readAsset(const QString& relative) {
    QFile file(assetPath(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        // The message names the relative path and the file's own error string.
        throw ResourceError("cannot read " + relative.toStdString() + ": " +
                            file.errorString().toStdString());
    }
    return file.readAll();
}
