#include "core/platform/secure_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <memory>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// What a finished keychain job left: its error and, for a read, the text.
struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Keychain jobs run on a thread of their own. The platform's store may first
// load its library and reach a desktop service (on Linux over D-Bus, which
// takes a noticeable time where no session bus runs), and the window must
// not wait for that: the session is read while the interface loads. One
// thread for the process keeps the jobs in the order they were asked for. It
// is never stopped: a store that does not answer must not hold up quitting.
QObject *keychainWorker()
{
    static QObject *const worker = [] {
        auto *thread = new QThread;
        thread->setObjectName(u"keychain"_s);
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return worker;
}

// Runs one job on the keychain thread; `prepare` sets what the job needs
// beyond its key (a write's text). The answer comes back on the caller's thread.
template <typename JobType, typename Prepare>
QCoro::Task<JobOutcome> runJob(QString service, QString key, Prepare prepare)
{
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    QFuture<JobOutcome> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        keychainWorker(),
        [promise, service = std::move(service), key = std::move(key), prepare = std::move(prepare)] {
            auto *job = new JobType(service);
            job->setAutoDelete(false);
            // Never let the library keep a secret in a plain-text settings file.
            job->setInsecureFallback(false);
            job->setKey(key);
            prepare(*job);
            // Connected before the start: a backend that fails at once
            // reports it synchronously.
            QObject::connect(job, &QKeychain::Job::finished, job, [promise, job] {
                JobOutcome outcome{job->error(), job->errorString(), {}};
                if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>)
                    outcome.text = job->textData();
                promise->addResult(std::move(outcome));
                promise->finish();
                job->deleteLater();
            });
            job->start();
        },
        Qt::QueuedConnection);
    JobOutcome outcome = co_await future;
    co_return outcome;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : _service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = runJob<QKeychain::ReadPasswordJob>(_service, std::move(key), [](QKeychain::ReadPasswordJob &) {});
    const JobOutcome outcome = co_await std::move(job);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw SecureStoreError(outcome.errorText);
    co_return outcome.text;
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = runJob<QKeychain::WritePasswordJob>(_service, std::move(key),
        [value = std::move(value)](QKeychain::WritePasswordJob &writing) { writing.setTextData(value); });
    const JobOutcome outcome = co_await std::move(job);
    if (outcome.error != QKeychain::NoError)
        throw SecureStoreError(outcome.errorText);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = runJob<QKeychain::DeletePasswordJob>(_service, std::move(key), [](QKeychain::DeletePasswordJob &) {});
    const JobOutcome outcome = co_await std::move(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw SecureStoreError(outcome.errorText);
}
