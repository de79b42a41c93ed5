/*
 * Finds shipped resources, makes the card font family resolve and hands out cached card fonts.
 * cardFont is the entry point. On a cache miss it calls ensureCardFonts, which once per process
 * registers the bundled font files found through assetFilePath. When none of them supplies the
 * card family, it substitutes the fallback family for it.
 */
#include "render/card_fonts.h"

#include "render/shipped_assets.h"
#include "render/style.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

#include <mutex>

namespace {

bool registerBundledFonts() {
    const QString dir = assetFilePath(QStringLiteral("assets/fonts"));
    // With no fonts folder the result is false, and the caller falls back to substitution.
    if (dir.isEmpty())
        return false;
    bool any = false;
    // Also the fallback family, shipped where the system has none (Windows).
    const QStringList files = QDir(dir).entryList({QStringLiteral("SourceHanSansCN*.otf"),
                                                   QStringLiteral("SourceHanSansCN*.ttf"),
                                                   QStringLiteral("SourceHanSansCN*.ttc"),
                                                   QStringLiteral("NotoSansCJK*.ttc")},
                                                  QDir::Files);
    for (const QString& f : files) {
        const int id = QFontDatabase::addApplicationFont(QDir(dir).filePath(f));
        // Every matching file is registered, but only one that supplies the card family itself
        // makes the result true. Files with only the fallback family leave it false, so
        // substitution still happens.
        if (id >= 0 &&
            QFontDatabase::applicationFontFamilies(id).contains(QLatin1String(style::fontFamily)))
            any = true;
    }
    return any;
}

} // namespace

QString assetFilePath(const QString& relative) {
    QStringList candidates;
    const QString prefix = QStringLiteral("assets/");
    // Only assets/ paths look in the shipped folder, with the prefix stripped because that folder
    // stands for assets/.
    if (relative.startsWith(prefix)) {
        if (const QString folder = shippedAssetsFolder(); !folder.isEmpty())
            candidates << QDir(folder).filePath(relative.mid(prefix.size()));
    }
    // Tests point here at the source tree; an installed program never has it set.
    if (const QByteArray env = qgetenv("HV_SOURCE_DIR"); !env.isEmpty())
        candidates << QDir(QString::fromLocal8Bit(env)).filePath(relative);
    // The shipped folder is tried before the source tree; the first path that exists wins.
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

void ensureCardFonts() {
    static std::once_flag once;
    // call_once runs the registration and substitution once, however many callers arrive together.
    std::call_once(once, [] {
        if (!registerBundledFonts())
            QFont::insertSubstitution(QLatin1String(style::fontFamily),
                                      QLatin1String(style::fontFallbackFamily));
    });
}

const QFont& cardFont(double pixelSize, int weight) {
    static QHash<quint64, QFont> cache;
    // Sizes round to whole pixels, at least 1, so 13.6 and 14.4 share one cached font.
    const int px = qMax(1, qRound(pixelSize));
    // The pixel size goes in the high 32 bits and the weight in the low ones: 14 px at weight 700
    // is (14 << 32) | 700.
    const quint64 key = (quint64(px) << 32) | quint32(weight);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    ensureCardFonts();
    QFont f(QLatin1String(style::fontFamily));
    f.setPixelSize(px);
    // The weight is clamped into Qt's 1..1000 range.
    f.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    // Fractional advances, as the chat client lays text out; hinting would make line
    // breaks depend on the device pixel ratio.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return *cache.insert(key, f);
}
