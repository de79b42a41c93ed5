#include "net/random_string.h"

#include <QRandomGenerator>

QString RandomString::generate(int length) {
    // A generator of our own, seeded once, so the sequence is not shared with other users
    // of the global one.
    static QRandomGenerator generator(QRandomGenerator::system()->generate());
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        text.append(QLatin1Char(kAlphabet[generator.bounded(62)]));
    }
    return text;
}
