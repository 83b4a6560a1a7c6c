// Saves a state file with the shared JSON writer over and over until it is killed.
//
//   state-file-saver PATH ROUND
//
// Saves version ROUND * 1000 + i % 1000 in its i-th save, and once the first save is done writes how long it
// took (in microseconds, one line) on standard output.

#include "StateFileVersion.h"

#include <core/storage/JsonStateFile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int round = std::atoi(argv[2]);
    for (int i = 0;; ++i) {
        const auto start = std::chrono::steady_clock::now();
        (void)JsonStateFile::write(path, StateFileVersion::of(round * 1000 + i % 1000));
        if (i == 0) {
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            std::printf("%lld\n", static_cast<long long>(took.count()));
            std::fflush(stdout);
        }
    }
}
