#pragma once

#include "features/compose/compose_dialog.h"

#include <QCoreApplication>
#include <QObject>

#include <QCoro/QCoroSignal>

#include <deque>
#include <exception>
#include <utility>

// A file chooser that answers with the paths the test queued, one list per
// pick (an empty list, or none queued: the user cancelled). With `hold` set
// a pick waits until the test calls release().
class FakeFileChooser : public QObject, public FileChooser
{
    Q_OBJECT
public:
    std::deque<QStringList> answers;
    std::exception_ptr failure; // thrown by the next pick, then cleared
    bool hold = false;
    int picks = 0;

    QCoro::Task<QStringList> chooseFiles() override
    {
        ++picks;
        if (hold)
            co_await qCoro(this, &FakeFileChooser::released);
        if (failure) {
            const std::exception_ptr error = std::exchange(failure, nullptr);
            std::rethrow_exception(error);
        }
        QStringList files;
        if (!answers.empty()) {
            files = answers.front();
            answers.pop_front();
        }
        co_return files;
    }

    // Lets a held pick go on; it resumes through a queued connection.
    void release()
    {
        hold = false;
        emit released();
        QCoreApplication::processEvents();
    }

signals:
    void released();
};
