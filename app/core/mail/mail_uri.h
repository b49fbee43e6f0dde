#pragma once

// The rules for addresses in a message: a lenient URI reader, and which links
// may be followed and which image sources loaded. All functions are pure.

#include <QString>
#include <QStringView>

#include <optional>

// A URI split into its parts (generic syntax), each as written.
struct MailUri
{
    QString scheme; // empty for a relative reference; compare it lower-cased
    bool hasAuthority = false;
    QString userInfo;
    QString host; // an IP literal keeps its brackets
    QString port;
    QString path;
    bool hasQuery = false;
    QString query;
    bool hasFragment = false;
    QString fragment;
};

// Reads a URI. It does not parse when the scheme is malformed (a first colon
// before any "/", "?" or "#" must end a scheme of a letter followed by
// letters, digits, "+", "-" or "."), or when the authority is malformed: more
// than one "@", a port that is not all digits, a bracketed host that is not an
// IPv6 or IPvFuture literal, a bad percent escape, or a character outside the
// URI grammar (non-ASCII host names are accepted). Path, query and fragment
// accept any character, as lenient URI readers do.
std::optional<MailUri> parseMailUri(QStringView text);

// Whether a link in a message may be followed: in-document anchors ("#...",
// tested untrimmed), and "mailto", "tel", and "http"/"https" links with a host.
bool isAllowedMailLink(QStringView link);

// Whether an image source may be loaded: "cid:" with a Content-ID, image data
// URLs (the untrimmed source starts with "data:image/" in any case), and
// "http"/"https" sources with a host.
bool isAllowedMailImage(QStringView source);
