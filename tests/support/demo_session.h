#pragma once

#include "main/ondrel_mail_app.h"
#include "support/service_process.h"
#include "support/wait.h"

#include <QRandomGenerator>

// A local service seeded with the demo mailboxes, and signing the client in
// to it with the demo account's password (fresh for every run).
struct DemoService
{
    static constexpr QStringView email = u"demo@ondrel.test";
    QString password = QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("-Pw1");
    ServiceProcess process;

    // seed: "demo" (2,400 messages) or "large" (50,000).
    // extra: more flags for the service (a --db file, say).
    explicit DemoService(const QString &seed = QStringLiteral("demo"), const QStringList &extra = {})
        : process(QStringList{QStringLiteral("--seed"), seed, QStringLiteral("--no-new-mail"),
                              QStringLiteral("--demo-password"), password} + extra)
    {
    }

    bool start() { return process.start(); }
    QString baseUrl() const { return process.baseUrl; }

    // Signs the app in; throws what the sign-in threw.
    void signIn(OndrelMailApp &app) const
    {
        waitTask(app.auth()->loginPassword(app.api(), email.toString(), password, QString()));
    }
};
