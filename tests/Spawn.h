// Test helper: starts a program with the test's environment, waits for its
// end with a time limit, and reads files it wrote.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Exit code of pid, or -1000 when it did not end within the time.
inline int Wait(pid_t pid, std::chrono::seconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
}

inline std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the file comes to hold the text within the time (polled).
inline bool WaitForText(const std::string& path, const std::string& text, std::chrono::seconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (Read(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Presses F12 on the display (xdotool) until the program ends; its exit code,
// or -1000 after it was killed for not ending. Keys reach the game only once
// its first second of frames has passed, which takes longer on a loaded machine.
inline int QuitWithF12(pid_t game, int attempts)
{
    int code = -1000;
    for (int attempt = 0; attempt < attempts && code == -1000; ++attempt) {
        pid_t key = Spawn({"xdotool", "key", "F12"});
        if (key > 0)
            Wait(key, std::chrono::seconds(10));
        code = Wait(game, std::chrono::seconds(1));
    }
    if (code == -1000) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
    }
    return code;
}
