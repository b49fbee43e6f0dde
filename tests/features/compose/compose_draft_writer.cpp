// A client that types a message into a composer and then waits to be killed:
//   compose_draft_writer FOLDER TO BODY
// It prints "kept" once the draft has reached FOLDER, and then runs until it
// is stopped from outside.

#include "features/compose/compose_dialog.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;

    MailAccount account;
    account.id = u"acc-1"_s;
    account.emailAddress = u"me@work.example"_s;
    account.status = u"ok"_s;

    ComposeDialogState composer;
    composer.setDraftFolder(arguments[1]);
    QObject::connect(&composer.drafts(), &DraftStore::saved, &app, [] {
        QTextStream(stdout) << "kept\n" << Qt::flush;
    });
    composer.start({ account }, std::nullopt, QString());
    // Typed one key at a time, as the field reports it.
    QString to;
    for (const QChar c : arguments[2]) {
        to.append(c);
        composer.setTo(to);
    }
    QString body;
    for (const QChar c : arguments[3]) {
        body.append(c);
        composer.setBody(body);
    }
    return app.exec();
}
