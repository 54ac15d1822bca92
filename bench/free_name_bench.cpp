// Times the free-name rule against a Downloads folder whose chain of taken names is
// 10,000 long: report.pdf, report-1.pdf ... report-9999.pdf. Both the rule when it
// only looks at each name (one lstat a name) and the program's placement, which
// tries to take each name atomically (PendingFile::place_under_free_name).
#include "core/downloads/download_names.h"
#include "core/downloads/pending_file.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int const taken = argc > 1 ? std::stoi(argv[1]) : 10000;
    std::string pattern = (std::filesystem::temp_directory_path() / "corvana-free-name-XXXXXX").native();
    std::filesystem::path const folder = mkdtemp(pattern.data());
    for (int i = 0; i < taken; ++i) {
        auto name = i == 0 ? std::string("report.pdf") : "report-" + std::to_string(i) + ".pdf";
        close(open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644));
    }

    using Clock = std::chrono::steady_clock;
    constexpr int rounds = 5;
    double best_check = 1e9;
    std::filesystem::path found;
    auto const looks_taken = [](std::filesystem::path const& path) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    };
    for (int round = 0; round < rounds; ++round) {
        auto const start = Clock::now();
        found = quarn::unique_download_path(folder / "report.pdf", looks_taken);
        best_check
            = std::min(best_check, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    double best_place = 1e9;
    std::string placed;
    for (int round = 0; round < rounds; ++round) {
        auto file = quarn::PendingFile::create(folder, "report.pdf").value();
        auto const start = Clock::now();
        placed = file.place_under_free_name().value();
        best_place
            = std::min(best_place, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::filesystem::remove(folder / placed);
    }
    std::filesystem::remove_all(folder);

    std::printf("free name after %d taken names (best of %d)\n", taken, rounds);
    std::printf("  looking only            %8.2f ms -> %s\n", best_check, found.filename().c_str());
    std::printf("  place_under_free_name   %8.2f ms -> %s\n", best_place, placed.c_str());
    return 0;
}
