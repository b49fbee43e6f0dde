/*
 * Tests where the sign-in token and e-mail are kept: in the system's secure store, or in files of
 * a fallback folder when that store refuses. A fake secure store can be told to fail at writing,
 * reading or deleting, and captured log lines show what is reported. A second storage object on
 * the same folder plays the next start of the program, since it knows only what was persisted. The
 * last tests put the sign-in state on top and check that it follows the storage and that the log
 * gives nothing away.
 */
#include "support/wait.h"
#include "core/network/api_client.h"
#include "core/stores/auth_store.h"
#include "core/platform/file_protection.h"
#include "core/stores/token_storage.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed, easily recognised texts, so that a search of the log can tell whether either was written
// there.
const QString token = u"tok-3f9a1c0d2b7e"_s;
const QString email = u"reader@example.org"_s;
// The key is also the name of the fallback file in the folder, as the tests that list or prepare
// that folder rely on.
const QString tokenKey = QString::fromLatin1(TokenStorage::tokenKey);
const QString emailKey = QString::fromLatin1(TokenStorage::emailKey);

// An unreadable or missing file gives empty content, which fails a comparison with a real value
// and needs no check of its own.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Owner, group and other bits only (Qt adds "user" bits for the current user).
QFileDevice::Permissions modeBits(const QString &path)
{
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

class TestTokenStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    QString _folder;

private slots:
    // Runs before each test, so every one starts with a new root. Replacing the old object removes
    // the former folder and its files.
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        // The storage creates the folder (and missing parents) itself.
        _folder = _root->filePath(u"support/ondrel-mail"_s);
    }

    void workingSecureStoreKeepsNoFile()
    {
        FakeSecureStore store;
        TokenStorage storage(store, _folder);
        waitTask(storage.writeToken(token));
        waitTask(storage.writeEmail(email));
        QCOMPARE(store.values.value(tokenKey), token);
        QCOMPARE(store.values.value(emailKey), email);
        // Success in the secure store has to mean that no second copy lies on disk.
        QVERIFY(!QFile::exists(storage._fallbackPath(tokenKey)));
        QVERIFY(!storage.usingFallback());
        QCOMPARE(waitTask(storage.readToken()), std::optional<QString>(token));
    }

    // Follows one refused session through its whole course: both values go to files, one line is
    // logged for each, the rights are narrow, and a new start finds the values again.
    void failingWriteFallsBackToOwnerOnlyFiles()
    {
        FakeSecureStore store;
        store.failWrite = true;
        TokenStorage storage(store, _folder);
        LogCapture log;
        waitTask(storage.writeToken(token));
        waitTask(storage.writeEmail(email));

        QVERIFY(storage.usingFallback());
        // Two equal lines, one per value. The text names the cause but not the key or the value.
        QCOMPARE(log.lines(),
                 QStringList(2, u"Secure storage write failed (write refused by test); falling back to local file."_s));
        const QString tokenFile = storage._fallbackPath(tokenKey);
        // The file holds a protected form, so it is unwrapped before comparing. If unwrapping
        // fails, the empty replacement makes the comparison fail.
        QCOMPARE(unprotectSecret(fileContent(tokenFile)).value_or(QByteArray()), token.toUtf8());
#ifdef Q_OS_UNIX
        // Mode 0600: the owner may read and write, group and others get nothing.
        QCOMPARE(modeBits(tokenFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(modeBits(storage._fallbackPath(emailKey)),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A folder also needs the execute bit to be entered, hence 0700.
        QCOMPARE(modeBits(_folder),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
        // Nothing but the two values: the temporary file of each write was renamed into place.
        QCOMPARE(QDir(_folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({emailKey, tokenKey}));

        // Next start: the secure store cannot be read; the session comes from the files.
        FakeSecureStore unreadable;
        unreadable.failRead = true;
        // A new object has no memory of the earlier fallback, so its flag can only come from
        // reading the files.
        TokenStorage restarted(unreadable, _folder);
        LogCapture readLog;
        QCOMPARE(waitTask(restarted.readToken()), std::optional<QString>(token));
        QCOMPARE(waitTask(restarted.readEmail()), std::optional<QString>(email));
        QVERIFY(restarted.usingFallback());
        // Only the first line is compared; it belongs to the token, which was read first.
        QCOMPARE(readLog.lines().first(),
                 u"Secure storage read failed (read refused by test); checking local fallback file."_s);
    }

#ifdef Q_OS_UNIX
    // A folder that was open to others (made by hand, or by an older version)
    // is owner-only again once a secret is written into it.
    void existingFolderBecomesOwnerOnly()
    {
        QVERIFY(QDir().mkpath(_folder));
        // Mode 0755, which lets everyone list and enter the folder. The folder exists before the
        // storage does, so rights set only on creation would leave it open.
        QVERIFY(QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther));
        FakeSecureStore store;
        store.failWrite = true;
        TokenStorage storage(store, _folder);
        LogCapture log;
        waitTask(storage.writeToken(token));
        // Back to 0700 after one write.
        QCOMPARE(modeBits(_folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
#endif

    // A session kept under an older folder name moves over once, and never
    // over a session that is already in the new folder.
    void olderFallbackFolderMovesOverOnce_data()
    {
        QTest::addColumn<bool>("newHasSession");
        QTest::addColumn<bool>("moved");
        QTest::newRow("new folder empty: moved") << false << true;
        QTest::newRow("new folder has a session: kept apart") << true << false;
    }
    // Builds the older folder with a real storage object, so its files have the genuine form, then
    // lets the new folder adopt them. With a session already in the new folder, the newer token
    // must win.
    void olderFallbackFolderMovesOverOnce()
    {
        QFETCH(bool, newHasSession);
        QFETCH(bool, moved);
        // Lies beside the new folder under the same parent, so the two share nothing but that
        // parent.
        const QString older = _root->filePath(u"support/ondrel_mail_desktop/ondrel-mail"_s);
        FakeSecureStore store;
        store.failWrite = true;
        LogCapture log;
        {
            // The inner block ends the old storage before its files are moved.
            TokenStorage old(store, older);
            waitTask(old.writeToken(token));
            waitTask(old.writeEmail(email));
        }
        if (newHasSession) {
            TokenStorage current(store, _folder);
            waitTask(current.writeToken(u"newer-token"_s));
        }
        TokenStorage::adoptFallbackFiles(older, _folder);

        FakeSecureStore unreadable;
        // A secure store that cannot be read forces the answer to come from the files, and the
        // token's text then tells which folder it came from.
        unreadable.failRead = true;
        TokenStorage restarted(unreadable, _folder);
        QCOMPARE(waitTask(restarted.readToken()), std::optional<QString>(moved ? token : u"newer-token"_s));
        QCOMPARE(QDir(older).exists(), !moved); // emptied and removed, or left alone
        if (moved) {
            QCOMPARE(waitTask(restarted.readEmail()), std::optional<QString>(email));
#ifdef Q_OS_UNIX
            QCOMPARE(modeBits(_folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // The move must not loosen the rights: file and folder are as narrow as after a direct
            // write.
            QCOMPARE(modeBits(restarted._fallbackPath(tokenKey)), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        }
        // The same folder, or one that does not exist, changes nothing.
        TokenStorage::adoptFallbackFiles(_folder, _folder);
        TokenStorage::adoptFallbackFiles(_root->filePath(u"nowhere"_s), _folder);
        // Adopting a folder into itself could delete the only copy, so the token file must still
        // be there after both calls.
        QVERIFY(QFile::exists(restarted._fallbackPath(tokenKey)));
    }

    // Here the secure store works but holds nothing, unlike the case above where reading it fails.
    // The file is still used, yet nothing is logged, because an empty store is no error.
    void emptySecureStoreReadsTheFileSilently()
    {
        FakeSecureStore store;
        store.failWrite = true;
        TokenStorage storage(store, _folder);
        waitTask(storage.writeToken(token));
        // The refused write left no entry in the store, so from here on it answers normally and is
        // empty.
        store.failWrite = false;

        TokenStorage restarted(store, _folder);
        LogCapture log;
        QCOMPARE(waitTask(restarted.readToken()), std::optional<QString>(token));
        QVERIFY(restarted.usingFallback());
        QVERIFY(log.lines().isEmpty());
        // A key with neither store entry nor file: nothing, and the flag stays.
        QCOMPARE(waitTask(restarted.readEmail()), std::nullopt);
        // Finding nothing for one key does not undo what was learned from the other.
        QVERIFY(restarted.usingFallback());
    }

    void secureStoreBackAgainDeletesTheFile()
    {
        FakeSecureStore store;
        store.failWrite = true;
        TokenStorage storage(store, _folder);
        // Deliberately longer than the value written next: writing over it in place without
        // cutting the file would leave its tail behind and spoil the comparison.
        waitTask(storage.writeToken(u"a-much-longer-old-token-value"_s));
        QVERIFY(QFile::exists(storage._fallbackPath(tokenKey)));
        waitTask(storage.writeToken(token)); // still failing: the file is replaced whole
        QCOMPARE(unprotectSecret(fileContent(storage._fallbackPath(tokenKey))).value_or(QByteArray()), token.toUtf8());

        store.failWrite = false;
        waitTask(storage.writeToken(token));
        QVERIFY(!storage.usingFallback());
        // Once the secure store accepts the token, the file must go. Left behind, it would hold a
        // second copy that a later failed read could bring back.
        QVERIFY(!QFile::exists(storage._fallbackPath(tokenKey)));
        QCOMPARE(store.values.value(tokenKey), token);
    }

    // Deletion is tried twice for each key, then given up and reported. The files are removed all
    // the same, so a stubborn secure store does not keep them alive.
    void failingDeleteIsRetriedOnceAndFilesGoAnyway()
    {
        FakeSecureStore store;
        store.failWrite = true;
        TokenStorage storage(store, _folder);
        waitTask(storage.writeToken(token));
        waitTask(storage.writeEmail(email));
        store.failDelete = true;

        LogCapture log;
        const bool gone = waitTask(storage.clear());
        // False although the files are gone: the result also covers the secure store, where
        // deletion failed.
        QVERIFY(!gone);
        // Two keys with two attempts each.
        QCOMPARE(store.deleteCalls, 4);
        QCOMPARE(log.lines(), QStringList({
                                  u"Secure storage delete failed (attempt 0, delete refused by test)."_s,
                                  u"Secure storage delete failed (attempt 1, delete refused by test)."_s,
                                  u"Secure storage delete failed (attempt 0, delete refused by test)."_s,
                                  u"Secure storage delete failed (attempt 1, delete refused by test)."_s,
                              }));
        QVERIFY(!QFile::exists(storage._fallbackPath(tokenKey)));
        QVERIFY(!QFile::exists(storage._fallbackPath(emailKey)));
    }

    // The second row describes a store that reports a successful deletion but still returns the
    // value. Only a look at the store afterwards can reveal that, and clear() then has to answer
    // false.
    void deleteReportsAValueThatStayed_data()
    {
        QTest::addColumn<bool>("keepAfterDelete");
        QTest::addColumn<bool>("expectedGone");
        QTest::newRow("value gone") << false << true;
        QTest::newRow("store still returns the value") << true << false;
    }
    void deleteReportsAValueThatStayed()
    {
        QFETCH(bool, keepAfterDelete);
        QFETCH(bool, expectedGone);
        FakeSecureStore store;
        store.values.insert(tokenKey, token);
        store.keepAfterDelete = keepAfterDelete;
        TokenStorage storage(store, _folder);
        // Only the token was put in the store; a key without a value does not stand in the way of
        // a true result.
        QCOMPARE(waitTask(storage.clear()), expectedGone);
        QCOMPARE(store.deleteCalls, 2); // one successful attempt per key
    }

    void damagedFallbackFileIsReadAsText()
    {
        QVERIFY(QDir().mkpath(_folder));
        QFile file(QDir(_folder).filePath(tokenKey));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four bytes that do not form valid UTF-8 plus twelve of text make 16. The length is given
        // so that the closing zero is not written.
        file.write(QByteArray("\x01\x02\xff\xfe plain-token", 16));
        file.close();

        FakeSecureStore store;
        TokenStorage storage(store, _folder);
        const std::optional<QString> read = waitTask(storage.readToken());
        QVERIFY(read.has_value());
        // Just the readable end is compared; how the damaged bytes appear is left open. What
        // matters is that the content is returned and not dropped.
        QVERIFY(read->endsWith(u" plain-token"_s));
    }

    void unusableFallbackFolderReachesTheCaller()
    {
        // A file where the folder should be: the fallback cannot be written.
        QFile blocker(_root->filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FakeSecureStore store;
        store.failWrite = true;
        // The path runs through the blocking file, so the folder cannot be created.
        TokenStorage storage(store, _root->filePath(u"blocked/ondrel-mail"_s));
        // With both places refusing, the value is kept nowhere, so the caller has to be told by an
        // exception.
        QVERIFY_THROWS_EXCEPTION(FallbackFileError, waitTask(storage.writeToken(token)));
    }

    // The token alone decides whether someone is signed in. A missing e-mail stays empty and does
    // not undo the session.
    void authStoreLoadsTokenWithoutEmail()
    {
        FakeSecureStore store;
        store.values.insert(tokenKey, token);
        TokenStorage storage(store, _folder);
        AuthStore auth(storage);
        QSignalSpy notified(&auth, &AuthStore::changed);
        waitTask(auth.load());
        QVERIFY(auth.loaded());
        QVERIFY(auth.signedIn());
        QCOMPARE(auth.token(), std::optional<QString>(token));
        QVERIFY(!auth.email());
        QCOMPARE(notified.count(), 1);
    }

    // The token is written before the e-mail, and the session in memory changes only after both. A
    // failure between them leaves a token on disk that the running program does not yet use.
    void sessionChangesOnlyAfterBothWrites()
    {
        FakeSecureStore store;
        store.failWrite = true;
        // The e-mail's fallback write fails: the token stays persisted, the
        // in-memory session does not change, and the error reaches the caller.
        TokenStorage storage(store, _folder);
        AuthStore auth(storage);
        waitTask(auth.load());
        // mkpath() also creates the fallback folder itself, so the token can still be written;
        // only the e-mail's file name is taken.
        QVERIFY(QDir().mkpath(QDir(_folder).filePath(emailKey))); // a folder in the e-mail file's place
        QVERIFY_THROWS_EXCEPTION(FallbackFileError, waitTask(auth._saveLogin(LoginResult{token}, email)));
        // Checked together with the next line: memory still says signed out, while the file
        // already holds the new token.
        QVERIFY(!auth.signedIn());
        QCOMPARE(unprotectSecret(fileContent(storage._fallbackPath(tokenKey))).value_or(QByteArray()), token.toUtf8());
    }

    // Makes every operation of the secure store fail, so that loading, saving and signing out all
    // pass through the branches that log.
    void logNeverHoldsTheSession()
    {
        FakeSecureStore store;
        store.failWrite = true;
        store.failRead = true;
        store.failDelete = true;
        TokenStorage storage(store, _folder);
        AuthStore auth(storage);
        LogCapture log;
        waitTask(auth.load());
        waitTask(auth._saveLogin(LoginResult{token}, email));
        QVERIFY(auth.signedIn());
        QCOMPARE(auth.email(), std::optional<QString>(email));

        AuthStore restarted(storage);
        // Uses the same storage, whose secure store refuses reads, so the session can only come
        // from the files.
        waitTask(restarted.load());
        QCOMPARE(restarted.token(), std::optional<QString>(token));
        waitTask(restarted.logout());
        // Signing out takes effect in memory even though the secure store refused to delete.
        QVERIFY(!restarted.signedIn());
        QVERIFY(!restarted.email());

        const QString all = log.all();
        // Without this check the ones below would pass just as well on a log that captured
        // nothing.
        QVERIFY(!all.isEmpty());
        QVERIFY2(!all.contains(token), qPrintable(all));
        QVERIFY2(!all.contains(email), qPrintable(all));
        // The part before the @ is looked for too, in case an address was logged in shortened
        // form.
        QVERIFY2(!all.contains(u"reader"_s), qPrintable(all));
    }
};

QTEST_GUILESS_MAIN(TestTokenStorage)
#include "test_token_storage.moc"
