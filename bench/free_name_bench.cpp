// Times the free-name rule against a Downloads folder whose chain of taken names is
// 10,000 long: report.pdf, report-1.pdf ... report-9999.pdf. Both the check that only
// looks (unique_download_path) and the placement that takes the name atomically.
#include "core/downloads/download_names.h"
#include "core/downloads/file_io.h"
#include "core/downloads/file_placement.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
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
    for (int round = 0; round < rounds; ++round) {
        auto const start = Clock::now();
        found = quarn::unique_download_path(folder / "report.pdf", quarn::path_is_taken);
        best_check
            = std::min(best_check, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    auto folder_fd = quarn::open_folder(folder.native());
    double best_place = 1e9;
    std::string placed;
    for (int round = 0; round < rounds; ++round) {
        auto [file, temporary] = quarn::create_temporary(folder_fd->get(), "report.pdf").value();
        auto const start = Clock::now();
        placed = quarn::place_without_replacing(folder_fd->get(), temporary, "report.pdf").value();
        best_place
            = std::min(best_place, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        unlinkat(folder_fd->get(), placed.c_str(), 0);
    }
    std::filesystem::remove_all(folder);

    std::printf("free name after %d taken names (best of %d)\n", taken, rounds);
    std::printf("  unique_download_path     %8.2f ms -> %s\n", best_check, found.filename().c_str());
    std::printf("  place_without_replacing  %8.2f ms -> %s\n", best_place, placed.c_str());
    return 0;
}
