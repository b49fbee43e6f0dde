#pragma once

#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/lists/keyed_list_model.h"
#include "core/network/outgoing_models.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class MailRepository;

// The label of a delivery state in the interface language: "sent",
// "failed" and "uncertain" have their own; anything else, "sending" and
// states the client does not know included, reads as pending.
QString outgoingStateLabel(QStringView language, QStringView state);

// One message of the outgoing list, with its texts ready to show.
struct OutgoingRow
{
    QString id;
    QString title; // the subject, or "(no subject)"
    QString subtitle; // recipients, " · ", the state label
    QString stateKind; // "sent", "failed", "uncertain" or "pending"
    QString createdText; // medium date of the creation time, or ""
    QString bodyText;
    QStringList attachmentLines; // "name · 1.5 KB"
    bool expanded = false;

    friend bool operator==(const OutgoingRow &, const OutgoingRow &) = default;
};

// The row of a message in the interface language; `expanded` as given.
OutgoingRow outgoingRow(const OutgoingMessage &message, QStringView language, bool expanded);

struct OutgoingRowKey
{
    QString operator()(const OutgoingRow &row) const { return row.id; }
};

// The rows of the outgoing list, keyed by message id so an open row stays
// open (and keeps its delegate) while the list is rebuilt or extended.
class OutgoingListModel : public KeyedListModel<OutgoingRow, OutgoingRowKey>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the outgoing screen")

public:
    enum Role
    {
        MessageIdRole = Qt::UserRole + 1, // the message id
        TitleRole, // subject or "(no subject)"
        SubtitleRole, // recipients and state label
        StateKindRole, // "sent", "failed", "uncertain", "pending"
        CreatedTextRole, // creation date, or ""
        BodyTextRole, // the plain-text body
        AttachmentLinesRole, // one text per attachment
        ExpandedRole, // whether the row is open
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(const QList<OutgoingRow> &rows) { updateRows(rows); }
};

// The outgoing queue of the service as a page: one page per request, the
// newest request alone may change the list, repeated ids are dropped.
class OutgoingScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // What the screen is built on (the repository, the language), from the window.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // The interface language of the row texts; it follows the context's.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *messages READ messagesModel CONSTANT)

public:
    // Built by the view, which hands it the context.
    explicit OutgoingScreenState(QObject *parent = nullptr);
    AppContext *context() const { return _context; }
    void setContext(AppContext *context);
    ~OutgoingScreenState() override;

    bool loading() const { return _loading; }
    QString errorText() const { return _error ? failureText(*_error, _language) : QString(); }
    std::optional<QString> error() const { return _error ? std::optional(errorText()) : std::nullopt; }
    bool hasError() const { return _error.has_value(); }
    bool hasMore() const { return _nextCursor.has_value(); }
    const std::optional<QString> &nextCursor() const { return _nextCursor; }
    // The empty text: the list is empty after a finished request without error.
    bool showEmpty() const { return _items.isEmpty() && !_loading && !_error; }
    int count() const { return int(_items.size()); }
    const QList<OutgoingMessage> &items() const { return _items; }
    bool lastRefresh() const { return _lastRefresh; }
    int generation() const { return _generation; }

    const QString &language() const { return _language; }
    void setLanguage(const QString &language);

    OutgoingListModel *model() { return &_model; }
    QAbstractListModel *messagesModel() { return &_model; }

    // The first request, when the page is shown.
    Q_INVOKABLE void begin() { _load(true); }
    Q_INVOKABLE void refresh() { _load(true); }
    // The next page; nothing without one.
    Q_INVOKABLE void loadMore();
    // Repeats the last kind of request.
    Q_INVOKABLE void retry() { _load(_lastRefresh); }
    Q_INVOKABLE void toggleExpanded(const QString &id);
    Q_INVOKABLE bool isExpanded(const QString &id) const { return _expanded.contains(id); }

signals:
    void changed();
    void contextChanged();

private:
    QCoro::Task<> _load(bool refresh);
    void _applyPage(OutgoingPage page, bool refresh);
    void _rebuildRows();

    QPointer<AppContext> _context;
    QString _language = QStringLiteral("en");
    QList<OutgoingMessage> _items;
    std::optional<QString> _nextCursor;
    std::optional<Failure> _error;
    bool _loading = true;
    bool _lastRefresh = false;
    int _generation = 0;
    QSet<QString> _expanded;
    OutgoingListModel _model;
};
