/* The floor of a start: an SDL OpenGL window of the size given (default 1280x720) that clears
 * and swaps once, then ends. Timed by startup_time.sh with the swap counter preloaded. */
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <stdio.h>

int main(int argc, char **argv) {
    int width = 1280, height = 720;
    if (argc > 1 && sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        fprintf(stderr, "usage: bareWindow [WIDTHxHEIGHT]\n");
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(width, height, 0, SDL_OPENGL) == NULL) {
        fprintf(stderr, "cannot open an OpenGL window: %s\n", SDL_GetError());
        return 1;
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    SDL_Quit();
    return 0;
}
