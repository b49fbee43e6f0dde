#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Runs the local service on a free loopback port for one test and collects
// what it prints (the login codes it "mails", the demo details).
class ServiceProcess
{
public:
    explicit ServiceProcess(QStringList extraArguments = {})
    {
        process.setProgram(QStringLiteral(ONDREL_SERVICE_PATH));
        process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~ServiceProcess() { stop(); }

    // Starts the service and waits for its "Listening on" line.
    bool start(int timeoutMs = 15000)
    {
        process.start();
        if (!process.waitForStarted(timeoutMs))
            return false;
        static const QRegularExpression listening(QStringLiteral("^Listening on (https?://[^\\s]+)"));
        while (baseUrl.isEmpty()) {
            if (!process.canReadLine() && !process.waitForReadyRead(timeoutMs))
                return false;
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                output.append(line);
                const auto match = listening.match(line);
                if (match.hasMatch())
                    baseUrl = match.captured(1);
            }
        }
        return true;
    }

    // Everything printed so far, read without blocking.
    QStringList drain()
    {
        while (process.canReadLine())
            output.append(QString::fromUtf8(process.readLine()).trimmed());
        return output;
    }

    // The last value printed in a "<prefix><value>" line, waiting up to a few seconds.
    QString lastValueAfter(const QString &prefix, int timeoutMs = 5000)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            drain();
            for (auto it = output.crbegin(); it != output.crend(); ++it)
                if (it->startsWith(prefix))
                    return it->mid(prefix.size()).trimmed();
            process.waitForReadyRead(50);
        }
        return {};
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }

    QProcess process;
    QString baseUrl;
    QStringList output;
};
