#pragma once
// The resource files shipped beside the program (assets/json, assets/images, ...).

#include <QByteArray>
#include <QString>

#include <stdexcept>

class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The assets folder, shippedAssetsFolder(): $HV_CARD_EDITOR_ASSETS when set, else
// "assets" next to the executable, else the installed share folder, so the program runs
// from any working directory.
QString assetsFolder();
// Absolute path of a resource given relative to the assets folder ("json/data.json").
QString assetPath(const QString& relative);
// The bytes of a resource; throws ResourceError naming the file when it cannot be read.
QByteArray readAsset(const QString& relative);
