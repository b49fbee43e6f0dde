#pragma once

#include <QStringList>

// Every string of up to `length` symbols from the alphabet, the empty one
// included, shortest first: exhaustive inputs for differential tests.
inline QStringList allStrings(const QStringList &alphabet, int length)
{
    QStringList result{QString()};
    QStringList level{QString()};
    for (int i = 0; i < length; ++i) {
        QStringList next;
        for (const QString &prefix : level) {
            for (const QString &symbol : alphabet)
                next.append(prefix + symbol);
        }
        result += next;
        level = next;
    }
    return result;
}
