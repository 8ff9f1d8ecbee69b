// Re-keys a database file back and forth between two passwords until it is killed: the
// process the rekey tests kill at chosen moments. Reads the two passwords from its input
// (one per line), opens the file with whichever of them opens it, and writes a line after each completed re-key.
#include "platform/db/Connection.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string first, second;
    std::getline(std::cin, first);
    std::getline(std::cin, second);
    const db::Key keys[] = {db::Key::passphrase(QString::fromStdString(first)),
                            db::Key::passphrase(QString::fromStdString(second))};
    const QString path = QString::fromLocal8Bit(argv[1]);
    // A kill may have left the file under either password.
    const int start = db::Connection::opensWith(path, keys[0]) ? 0 : 1;
    db::Connection conn;
    conn.open(path, keys[start]);
    for (int n = start + 1;; ++n) {
        conn.rekey(keys[n % 2]);
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
