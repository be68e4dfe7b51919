// The reference of the start-up and idle benchmarks: the least a program needs to show an OpenGL
// window of a given size, with the same window library and context as the application, and
// nothing else. Stays open until it is ended. With "--every-frame" after the size it also
// clears and swaps in every frame, 60 a second as the application paces its frames (vsync
// asked for as the application asks for it): the least a window that presents every frame costs.
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const bool everyFrame = argc > 3 && std::strcmp(argv[3], "--every-frame") == 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("Lumaweave bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::atoi(argv[1]), std::atoi(argv[2]),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return 1;
    glClearColor(0.159f, 0.159f, 0.159f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    SDL_Event event;
    if (everyFrame) {
        SDL_GL_SetSwapInterval(1);
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds(16667);
        for (;;) {
            const auto start = Clock::now();
            bool quit = false;
            while (SDL_PollEvent(&event))
                quit = quit || event.type == SDL_QUIT;
            if (quit) break;
            glClear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            std::this_thread::sleep_until(start + period);
        }
    } else {
        while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
