// Encrypted connections across a network: sslmode=verify-full against a server whose certificate
// the run's own authority signed (scripts/pg_tls_test.sh starts that server and sets the
// NORVA_TEST_TLS_* variables); a certificate of another name or authority is refused with one
// line in Spanish, and no message shows the password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/core/database.h"

namespace {

// Opens PostgreSQL connections with varying host names, options and root certificates, and checks
// either that the session is encrypted or that the refusal carries the exact expected text. Each
// TlsCase supplies the differences, and the fixture gives it an empty temporary home, so the
// default root certificate depends on the case alone. The test body fills that home if needed,
// builds the connection string, configures the database and only then opens it. HOME and the
// database configuration are shared by the whole process.
QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

struct TlsCase {
    const char* name;
    const char* host;      ///< the name the client checks the certificate against
    const char* options;   ///< added to the connection string; %DIR% is the run's folder
    const char* homeRoot;  ///< copied to ~/.postgresql/root.crt (empty: no such file)
    const char* shown;     ///< the message; null when the connection opens
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class VerifyFull : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override {
        dir_ = env("NORVA_TEST_TLS_DIR");
        ASSERT_FALSE(dir_.isEmpty()) << "run through scripts/pg_tls_test.sh";
        ASSERT_TRUE(QFile::exists(dir_ + "/ca.crt"));
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        // This must come before the connection is opened: libpq looks for ~/.postgresql/root.crt
        // under the home directory, and a certificate in the real home could change the result.
        qputenv("HOME", QFile::encodeName(home_.path()));
    }
    void TearDown() override {
        qputenv("HOME", savedHome_);
        norva::Database::closeThread();
    }

    QString dir_;
    QTemporaryDir home_;
    QByteArray savedHome_;
};

TEST_P(VerifyFull, OpensOnlyWithTheServersOwnCertificate) {
    const TlsCase& c = GetParam();
    // homeRoot is an empty string, never null, when no file is wanted, so testing its first
    // character is enough.
    if (*c.homeRoot) {
        ASSERT_TRUE(QDir(home_.path()).mkpath(".postgresql"));
        ASSERT_TRUE(QFile::copy(dir_ + '/' + c.homeRoot, home_.path() + "/.postgresql/root.crt"));
    }
    const QString password = env("NORVA_TEST_TLS_PASSWORD");
    // An empty password would make the contains() check below true for whatever message came back.
    ASSERT_FALSE(password.isEmpty());
    norva::DatabaseConfig config;
    config.engine = norva::Engine::PostgreSQL;
    // The multi-argument arg() replaces all markers in one pass, so a "%1" inside a value is not
    // expanded again. %DIR% is replaced beforehand, within the options alone.
    config.conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 %6")
                          .arg(QString::fromUtf8(c.host), env("NORVA_TEST_TLS_PORT"),
                               env("NORVA_TEST_TLS_DB"), env("NORVA_TEST_TLS_USER"), password,
                               QString::fromUtf8(c.options).replace("%DIR%", dir_));
    norva::Database::configure(config);
    QString error;
    const bool opened = norva::Database::open(&error);
    EXPECT_FALSE(error.contains(password)) << "the message shows the password";
    if (!c.shown) {
        ASSERT_TRUE(opened) << error.toStdString();
        QSqlQuery q(norva::Database::connection());
        // pg_stat_ssl has a row per server process; filtering by pg_backend_pid() makes the server
        // report on this very session.
        ASSERT_TRUE(q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(0).toBool()) << "the session is not encrypted";
        return;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, QString::fromUtf8(c.shown));
}

// In AnotherName, hostaddr gives the address to connect to, so the false name needs no resolving
// and serves only for the certificate check.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyFull,
    ::testing::Values(
        TlsCase{"ByNameWithTheRootInTheUsersFolder", "localhost", "sslmode=verify-full", "ca.crt",
                nullptr},
        TlsCase{"ByAddressWithTheRootNamed", "127.0.0.1",
                "sslmode=verify-full sslrootcert=%DIR%/ca.crt", "", nullptr},
        TlsCase{"AnotherName", "norva-otro.test",
                "hostaddr=127.0.0.1 sslmode=verify-full sslrootcert=%DIR%/ca.crt", "",
                "el certificado del servidor de la base de datos no es de \"norva-otro.test\": "
                "se rechazó la conexión"},
        TlsCase{"AnotherAuthorityInTheUsersFolder", "localhost", "sslmode=verify-full",
                "otra-ca.crt",
                "el certificado del servidor de la base de datos no lo firmó una autoridad de "
                "confianza (~/.postgresql/root.crt): se rechazó la conexión"},
        TlsCase{"AnotherAuthorityNamed", "127.0.0.1",
                "sslmode=verify-full sslrootcert=%DIR%/otra-ca.crt", "",
                "el certificado del servidor de la base de datos no lo firmó una autoridad de "
                "confianza (~/.postgresql/root.crt): se rechazó la conexión"},
        TlsCase{"NoRootCertificate", "localhost", "sslmode=verify-full", "",
                "falta el certificado raíz con que verificar el servidor: póngalo en "
                "~/.postgresql/root.crt o indíquelo con sslrootcert="},
        TlsCase{"Unencrypted", "127.0.0.1", "sslmode=disable", "",
                "el servidor solo admite conexiones cifradas de este equipo o usuario: use "
                "sslmode=verify-full"}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

}  // namespace
