// The sidebar's folder icons and the rows of its account list.

#include "core/messages/sidebar_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

MailAccount account(const QString &id, const QString &provider, const QString &status)
{
    MailAccount result;
    result.id = id;
    result.emailAddress = id + u"@mail.example"_s;
    result.provider = provider;
    result.status = status;
    return result;
}

// Unread defaults to 0, so only the cases that check the count need to give it.
MailFolder folder(const QString &id, const QString &name, qint64 unread = 0)
{
    return MailFolder{id, name, unread};
}

// Keeps the row order, so comparing the keys checks which rows exist and where they stand in one
// go.
QStringList keysOf(const QList<SidebarRow> &rows)
{
    QStringList keys;
    for (const SidebarRow &row : rows)
        keys.append(row.key);
    return keys;
}

} // namespace

// Tests the chain in steps: folderIcon() picks an icon from a name, sidebarRows() builds the flat
// list of rows from accounts, folders and selection, and SidebarModel::setRows() brings that list
// into a view's model.
class TestSidebarModel : public QObject
{
    Q_OBJECT

private slots:
    void folderIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("inbox") << u"INBOX"_s << u"inbox"_s;
        QTest::newRow("Russian inbox") << u"Входящие"_s << u"inbox"_s;
        QTest::newRow("sent") << u"Sent Items"_s << u"send"_s;
        // The name fits two icons, so this fixes the order of the checks: sent is tried before
        // junk.
        QTest::newRow("sent before spam") << u"Sent spam"_s << u"send"_s;
        QTest::newRow("drafts") << u"Drafts"_s << u"draft"_s;
        QTest::newRow("Russian drafts") << u"Черновики"_s << u"draft"_s;
        QTest::newRow("junk") << u"Junk E-mail"_s << u"report"_s;
        QTest::newRow("deleted") << u"Deleted Items"_s << u"trash"_s;
        // Words are matched anywhere in the name: "Cabinet" contains "bin" and so gets the trash
        // icon. Matching whole words would change this result.
        QTest::newRow("bin inside a word") << u"Cabinet"_s << u"trash"_s;
        QTest::newRow("Russian trash") << u"Корзина"_s << u"trash"_s;
        QTest::newRow("all mail") << u"[Gmail]/All Mail"_s << u"archive"_s;
        QTest::newRow("important") << u"Important"_s << u"star"_s;
        QTest::newRow("Russian flagged") << u"Помеченные"_s << u"star"_s;
        QTest::newRow("anything else") << u"Receipts"_s << u"folder"_s;
    }
    void folderIcons()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(folderIcon(name), icon);
    }

    void rowsFollowExpansionAndLoading()
    {
        // Three states side by side: a is expanded with its folders known, b is expanded while its
        // folders still load, and c is collapsed.
        const QList<MailAccount> accounts{account(u"a"_s, u"gmail"_s, u"ok"_s),
                                          account(u"b"_s, u"yandex"_s, u"connecting"_s),
                                          account(u"c"_s, QString(), u"auth_error"_s)};
        const QSet<QString> expanded{u"a"_s, u"b"_s};
        const QSet<QString> loading{u"b"_s};
        const QHash<QString, QList<MailFolder>> folders{
            {u"a"_s, {folder(u"1"_s, u"Inbox"_s, 3), folder(u"2"_s, u"Spam"_s)}},
            {u"c"_s, {folder(u"9"_s, u"Inbox"_s)}}, // cached, but collapsed
        };
        const QList<SidebarRow> rows = sidebarRows({accounts, expanded, loading, folders, true, {}, {}});
        // Keys start with "a:" for a mailbox, "f:" for a folder (mailbox id, then folder id) and
        // "p:" for the row shown while folders load. Mailbox a gives three rows, b gives itself
        // and p:b, and c gives one row, since its cached folder stays hidden.
        QCOMPARE(keysOf(rows), (QStringList{u"a:a"_s, u"f:a:1"_s, u"f:a:2"_s, u"a:b"_s, u"p:b"_s, u"a:c"_s}));
        QCOMPARE(rows[0].title, u"Gmail"_s); // the service's name, not the account's
        QCOMPARE(rows[1].icon, u"inbox"_s);
        QCOMPARE(rows[1].unread, 3);
        QCOMPARE(rows[2].icon, u"report"_s);
        QCOMPARE(rows[3].status, u"connecting"_s);
        QVERIFY(rows[0].expanded);
        QVERIFY(!rows[5].expanded);
    }

    void selectionRules_data()
    {
        QTest::addColumn<bool>("unified");
        // The ids are optional so that "nothing selected" differs from an empty id.
        QTest::addColumn<std::optional<QString>>("account");
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<QStringList>("selected");
        using Id = std::optional<QString>;
        QTest::newRow("unified inbox: no mailbox row") << true << Id() << Id() << QStringList{};
        // Two rows are selected together: the folder itself and the mailbox it belongs to.
        QTest::newRow("a folder: its account and the folder") << false << Id(u"a"_s) << Id(u"2"_s)
                                                              << QStringList{u"a:a"_s, u"f:a:2"_s};
        // The workspace passes no selection while the analytics view is shown.
        QTest::newRow("analytics view: nothing") << false << Id() << Id() << QStringList{};
    }
    void selectionRules()
    {
        QFETCH(bool, unified);
        QFETCH(std::optional<QString>, account);
        QFETCH(std::optional<QString>, folder);
        QFETCH(QStringList, selected);
        // The fetched locals account and folder hide the helper functions of the same names, so
        // the helpers need the leading "::" here and below.
        const QList<MailAccount> accounts{::account(u"a"_s, u"gmail"_s, u"ok"_s)};
        const QSet<QString> expanded{u"a"_s};
        const QHash<QString, QList<MailFolder>> folders{{u"a"_s, {::folder(u"1"_s, u"Inbox"_s), ::folder(u"2"_s, u"Spam"_s)}}};
        QStringList actual;
        for (const SidebarRow &row : sidebarRows({accounts, expanded, {}, folders, unified, account, folder}))
            if (row.selected)
                actual.append(row.key);
        QCOMPARE(actual, selected);
    }

    // Expanding a mailbox inserts its folder rows; the other rows stay the
    // same objects in the view (no reset), so focus and hover survive.
    void modelUpdatesInPlace()
    {
        const QList<MailAccount> accounts{account(u"a"_s, u"gmail"_s, u"ok"_s), account(u"b"_s, u"yandex"_s, u"ok"_s)};
        const QHash<QString, QList<MailFolder>> folders{{u"a"_s, {folder(u"1"_s, u"Inbox"_s, 2)}}};
        SidebarModel model;
        // The first fill comes before the spies exist, so they count only what the second
        // setRows() does.
        model.setRows(sidebarRows({accounts, {}, {}, folders, true, {}, {}}));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Only the expanded set differs from the first fill: a:a, a:b becomes a:a, f:a:1, a:b.
        model.setRows(sidebarRows({accounts, {u"a"_s}, {}, folders, true, {}, {}}));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 1);
        // Argument 0 of rowsInserted is the parent index; argument 1 is the first new row.
        QCOMPARE(inserts[0][1].toInt(), 1); // after the first mailbox
        // Mailbox b moves down a place but its content is the same, so it must not be reported as
        // changed.
        QCOMPARE(changes.size(), 1);        // its arrow turned
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1), SidebarModel::KindRole).toString(), u"folder"_s);
        QCOMPARE(model.data(model.index(1), SidebarModel::UnreadRole).toLongLong(), 2);
        QVERIFY(model.data(model.index(0), SidebarModel::ExpandedRole).toBool());
    }
};

QTEST_GUILESS_MAIN(TestSidebarModel)
#include "test_sidebar_model.moc"
