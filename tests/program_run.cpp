/*
 * Runs the program under test as a separate process in a given locale and returns its exit status,
 * processor time and everything it wrote. run_program copies this process's environment without
 * its locale variables, forks, points the child's standard input at a file and its output and
 * error at two files in a fresh scratch folder, and executes the program without a shell. It then
 * reaps the child, reads both files back with file_text and deletes them and the folder.
 */
#include "tests/program_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string make_scratch_folder() {
    char name[] = "/tmp/safe-test-XXXXXX";
    // mkdtemp fills in the X's of name in place; when it fails, the output files go straight into
    // /tmp.
    return mkdtemp(name) != nullptr ? name : "/tmp";
}

program_run run_program(const char* program, const std::vector<std::string>& arguments,
                        const char* stdin_path, const std::vector<std::string>& locale) {
    // Made before the fork: the child must not allocate.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        bool dropped = false;
        // The '=' is part of each match, so only these exact names are dropped: LANGUAGES=x or
        // LC_ALL_X=y would be kept.
        for (const std::string_view name : {"LC_ALL=", "LC_MESSAGES=", "LC_CTYPE=", "LANG=", "LANGUAGE="})
            dropped = dropped || variable.starts_with(name);
        if (!dropped) environment.emplace_back(variable);
    }
    environment.insert(environment.end(), locale.begin(), locale.end());
    std::vector<char*> envp;
    // envp points into environment's strings, which must stay alive and unchanged until execve.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string folder = make_scratch_folder();
    const std::string out_path = folder + "/out";
    const std::string err_path = folder + "/err";
    program_run run;
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(stdin_path, O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 127 marks a stream that could not be opened, the same status a failed execve gives.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program, argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // A failed fork, a failed wait4 or a death by signal leaves exit_status at -1.
    if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    constexpr double us_per_s = 1e6;
    // usage starts zeroed, so cpu_s is 0 when wait4 did not fill it; 1 s of user time plus 250000
    // us of system time gives 1.25.
    run.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / us_per_s;
    run.out = file_text(out_path);
    run.err = file_text(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    rmdir(folder.c_str());
    return run;
}
