#pragma once

#include <QObject>

namespace corvel {

// App-wide requests between the views and the shell, like a notification centre with two names.
class AppSignals : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *dismissPanelName = "corvel.dismissPanel";

    static AppSignals &instance()
    {
        static AppSignals signals_;
        return signals_;
    }

signals:
    void dismissPanel();       // "corvel.dismissPanel"
    void openMainWindow();
};

} // namespace corvel
