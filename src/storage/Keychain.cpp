#include "storage/Keychain.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>
#include <chrono>
#include <memory>

namespace zelvo {

namespace {
// A keychain that never answers (a locked store waiting for a prompt nobody sees) counts as unusable.
constexpr std::chrono::seconds kJobTimeout{20};

struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

// QtKeychain reports a missing service as NoBackendAvailable, or on some desktops as an
// OtherError whose text is the bare "Unknown error"; neither tells a user anything.
QString failureText(const QKeychain::Job &job)
{
    if (job.error() == QKeychain::NoBackendAvailable
        || (job.error() == QKeychain::OtherError && job.errorString() == QLatin1String("Unknown error")))
        return Keychain::noKeychainError();
    return job.errorString();
}

template<typename JobT>
QCoro::Task<bool> runJob(JobT *job)
{
    job->start();
    auto finished = co_await qCoro(job, &QKeychain::Job::finished, kJobTimeout);
    co_return finished.has_value();
}
} // namespace

QtKeychainBackend::QtKeychainBackend(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<Keychain::Result> QtKeychainBackend::readSecret(QString name)
{
    std::unique_ptr<QKeychain::ReadPasswordJob, JobDeleter> job(new QKeychain::ReadPasswordJob(m_service));
    job->setAutoDelete(false);
    job->setKey(name);
    if (!co_await runJob(job.get()))
        co_return Result{false, std::nullopt, QStringLiteral("keychain did not answer")};
    if (job->error() == QKeychain::EntryNotFound)
        co_return Result{true, std::nullopt, {}};
    if (job->error() != QKeychain::NoError)
        co_return Result{false, std::nullopt, failureText(*job)};
    co_return Result{true, job->binaryData(), {}};
}

QCoro::Task<Keychain::Result> QtKeychainBackend::writeSecret(QString name, QByteArray value)
{
    std::unique_ptr<QKeychain::WritePasswordJob, JobDeleter> job(new QKeychain::WritePasswordJob(m_service));
    job->setAutoDelete(false);
    job->setKey(name);
    job->setBinaryData(value);
    if (!co_await runJob(job.get()))
        co_return Result{false, std::nullopt, QStringLiteral("keychain did not answer")};
    if (job->error() != QKeychain::NoError)
        co_return Result{false, std::nullopt, failureText(*job)};
    co_return Result{true, std::nullopt, {}};
}

} // namespace zelvo
