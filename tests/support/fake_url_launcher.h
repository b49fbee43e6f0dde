#pragma once

#include "core/platform/url_launcher.h"

#include <QList>

// Records the links it is asked to open instead of opening them.
class FakeUrlLauncher final : public UrlLauncher
{
public:
    void open(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};
