#pragma once
#include <optional>
#include "platform/db/Connection.h"
#include "updater/Catalogue.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;

namespace updater {
class HttpClient;
}

// The updater's window: it connects to the database, fetches the update catalogue (or an
// update package on disk), downloads and applies what is newer and starts the payslip
// program again. It has no buttons; every path ends the process.
class TfrmServerUpdate : public QDialog {
    Q_OBJECT
public:
    // The program folder is the executable's; tests give another, and their own HTTP client.
    explicit TfrmServerUpdate(const QString& programFolder = QString(), updater::HttpClient* http = nullptr,
                              QWidget* parent = nullptr);
    ~TfrmServerUpdate() override;

    void FormCreate();
    // Starts the sequence on the first activation only.
    void FormActivate();
    void TimerUpdateCheckTimer();
    void TimerGetListTimer();
    void IdHTTP1WorkBegin(qint64 total);
    void IdHTTP1Work(qint64 received);

    // True once the updater has ended (the process exits).
    bool ended() const { return m_ended; }
    // How it ended, for SlipRenew --quiet: 0 updated or nothing to update, 1 the update
    // failed (nothing fetched, a file wrong or not replaced), 2 the catalogue was refused.
    int outcome() const { return m_outcome; }
    QString baseAddress() const { return m_base; }
    QString installedVersion() const { return m_installed; }
    QString targetVersion() const { return m_target; }
    // The key of a database file keyed by the operator's password, given on the standard
    // input of an unattended run; without it a windowed run asks the password.
    void GiveDatabaseKey(const db::Key& key) { m_key = key; }

    QTabWidget* PageControl1;
    QLabel* Label1;
    QLabel* Label2;
    QProgressBar* ProgressBar1;
    QTimer* TimerUpdateCheck;
    QTimer* TimerGetList;
    QStringList ListBoxML;       // the catalogue's lines
    QStringList ListUpdateFiles; // the selected entries, as "[TAG]local<TAB>remote"

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override {} // the operator cannot close it

private:
    void setStatus(const QString& text);
    // Checks the catalogue's bytes and signature and selects what is newer; false after
    // telling the operator (nothing newer, or the catalogue refused).
    bool selectFrom(const QByteArray& catalogue, const QByteArray& signature);
    void runOnline();
    void runOffline();
    bool download(const QString& url, const QString& file, const updater::Entry& entry);
    void apply(const QString& updateFolder);
    void endUpdater(int outcome);
    // Opens the database with the shared key, the key given, or the password asked; false
    // when none opens it.
    bool openDatabase();

    QString m_programFolder;
    QString m_base, m_host;
    QString m_installed, m_target;
    QStringList m_refused;
    std::vector<updater::Entry> m_selected;
    QByteArray m_publicKey;
    int m_outcome = 0;
    db::Connection m_conn;
    std::optional<db::Key> m_key;
    std::unique_ptr<updater::HttpClient> m_ownHttp;
    updater::HttpClient* m_http;
    bool m_started = false;
    bool m_ended = false;
};

inline const QString kUpdaterTitle = QStringLiteral("鹪鹩工资条打印系统自动升级");
