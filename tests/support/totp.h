/*
 * Computes the six-digit one-time code for a base32 secret: the secret is decoded to bytes, the
 * number of the current 30-second step is signed with HMAC-SHA1, and four digest bytes are reduced
 * to decimal digits.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/hmac.h>

#include <cstdint>
#include <ctime>

// An authenticator app in a few lines: the 6-digit code of a base32 secret.
inline QString totpCode(const QByteArray &base32Secret, std::time_t now = std::time(nullptr))
{
    QByteArray key;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : base32Secret.toUpper()) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        if (value < 0)
            continue;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        // Two symbols give 10 bits: the top 8 leave as a byte and 2 wait for the next symbol.
        if (bits >= 8) {
            key.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    std::uint64_t counter = std::uint64_t(now) / 30;
    unsigned char message[8];
    for (int i = 7; i >= 0; --i) {
        message[i] = counter & 0xff;
        counter >>= 8;
    }
    unsigned char digest[20];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), int(key.size()), message, sizeof message, digest, &length);
    // At most 15, so the four bytes read below end at index 18 of 20.
    const int offset = digest[19] & 0x0f;
    const quint32 binary = (quint32(digest[offset] & 0x7f) << 24) | (quint32(digest[offset + 1]) << 16)
        | (quint32(digest[offset + 2]) << 8) | quint32(digest[offset + 3]);
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}
