#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

// What the user has written of one unsent message.
struct Draft
{
    QString accountId; // the sending mailbox
    QString to;
    QString subject;
    QString body;
    QStringList attachmentPaths; // the attached files, in the order added

    friend bool operator==(const Draft &, const Draft &) = default;
};

// Keeps one unsent message on disk, so that closing its editor, or the
// client going down, loses at most the last few seconds of typing. Each
// draft is one JSON file in the signed-in user's folder (owner-only, and
// deleted with it at sign-out; nothing is written once it has gone), written
// whole through a temporary file and readable by its owner only. A change is written a short delay after it
// is made, so a burst of typing costs one write; flush() writes at once.
//
// One store follows one draft at a time: the new-message composer's, or the
// reply to one message. Changing the key first writes what is pending.
class DraftStore : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultSaveDelay { 2000 };

    // The key of the new-message composer's draft.
    static QString composerKey();
    // The key of the reply to a message (the id only ever names a file
    // through its digest).
    static QString replyKey(const QString &messageId);

    explicit DraftStore(QObject *parent = nullptr);
    // Writes what is still pending.
    ~DraftStore() override;

    // The folder the drafts live in; "" keeps nothing (no one signed in).
    const QString &folder() const { return _folder; }
    void setFolder(const QString &folder);
    const QString &key() const { return _key; }
    void setKey(const QString &key);
    void setSaveDelay(std::chrono::milliseconds delay) { _timer.setInterval(delay); }

    // The file of the current draft; "" without a folder or a key.
    QString path() const;
    // The stored draft, or none when there is none or it cannot be read.
    std::optional<Draft> load();
    // The draft as it is now; written after the delay. An empty draft
    // (nothing written) removes the file instead.
    void update(const Draft &draft);
    // Writes the pending change now; false when writing failed.
    bool flush();
    // Forgets the pending change and removes the stored draft (it was sent,
    // or the user threw it away).
    void discard();

    // Nothing worth keeping: no recipients, subject, text or files.
    static bool isEmpty(const Draft &draft);

signals:
    // A change reached the disk (written or removed).
    void saved();

private:
    bool _write(const Draft &draft);

    QString _folder;
    QString _key;
    QTimer _timer;
    std::optional<Draft> _pending;
    std::optional<Draft> _onDisk; // what the file holds, as far as this store knows
};
