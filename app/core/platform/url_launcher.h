#pragma once

#include <QUrl>

// Hands a link to the system: the default browser, mail program or dialler.
// The answer is not awaited. Tests pass a fake that records the links.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual void open(const QUrl &url) = 0;
};

// The platform's launcher (QDesktopServices).
class SystemUrlLauncher final : public UrlLauncher
{
public:
    void open(const QUrl &url) override;
};
