#pragma once
// Where every program of the build finds the shipped resources (assets/json, assets/svgs,
// ...), in a build tree and once installed.

#include <QString>

// $HV_CARD_EDITOR_ASSETS when set; else "assets" beside the executable (a build tree);
// else the installed folder taken from the executable's own folder
// ("../share/hv-card-editor/assets"), so an installed program works under any prefix and
// never reads the tree it was built from. When neither exists, the build-tree place, so a
// failure names a path. Empty without a QCoreApplication.
QString shippedAssetsFolder();
