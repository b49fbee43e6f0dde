#pragma once

#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/network/mail_models.h"
#include "features/reading/reading_pane_content.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class MailRepository;
class MessageListState;

// The open message: which row is selected, its full message once it has
// arrived (then marked read, after the service confirms), the reading pane's
// content and what the reader's buttons do (read state, HTML or text, links,
// saving attachments). A newer selection drops the answers of older ones.
class MessageReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workspace state.")
    // Empty when nothing is selected.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool messageLoaded READ messageLoaded NOTIFY changed)
    Q_PROPERTY(bool showHtml READ showHtml NOTIFY changed)
    // The loaded row of the selection (none when it is not loaded).
    Q_PROPERTY(bool hasSelectedItem READ hasSelectedItem NOTIFY changed)
    Q_PROPERTY(bool selectedItemRead READ selectedItemRead NOTIFY changed)
    Q_PROPERTY(ReadingPaneContent *content READ content CONSTANT)

public:
    // The rows come from this list, which gets the confirmed read marks.
    explicit MessageReader(MessageListState &list, QObject *parent = nullptr);
    ~MessageReader() override;

    void setContext(AppContext *context);
    void setLanguage(const QString &language);

    QString selectedId() const { return _selectedId.value_or(QString()); }
    bool hasSelection() const { return _selectedId.has_value(); }
    const std::optional<MailMessage> &selectedMessage() const { return _selectedMessage; }
    bool loading() const { return _loading; }
    QString error() const;
    bool messageLoaded() const { return _selectedMessage.has_value(); }
    bool showHtml() const { return _showHtml; }
    std::optional<MessageListItem> selectedItem() const;
    bool hasSelectedItem() const { return selectedItem().has_value(); }
    bool selectedItemRead() const;
    ReadingPaneContent *content() { return &_content; }
    int selectGeneration() const { return _selectGeneration; }

    // Selects a row of the visible list.
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void toggleReadRow(int row);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void toggleSelectedRead();
    Q_INVOKABLE void toggleHtml();
    // Opens a link of a message through the system when the link rule allows it.
    Q_INVOKABLE void openLink(const QString &link);
    // Saves the reading pane's listed attachment at that row.
    Q_INVOKABLE void saveAttachment(int row);
    // The selection one visible row down (1) or up (-1); the first row without one.
    void moveSelection(int delta);

    QCoro::Task<> select(MessageListItem item);
    QCoro::Task<> setRead(MessageListItem item, bool read);
    QCoro::Task<> _downloadAttachment(MailAttachment attachment);

signals:
    void changed();
    // A transient message for the bottom of the window.
    void notice(const QString &text);

private:
    QString _language() const;
    MailRepository *_repo() const;
    void _setSelectedMessage(std::optional<MailMessage> message);

    MessageListState &_list;
    QPointer<AppContext> _context;
    std::optional<QString> _selectedId;
    std::optional<MailMessage> _selectedMessage;
    bool _loading = false;
    bool _showHtml = false;
    std::optional<Failure> _error;
    int _selectGeneration = 0;
    ReadingPaneContent _content;
};
