// Write the example figures into a folder, to look at them: zorvek_plot_examples DIR
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "../example_figures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zorvek_plot_examples DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const auto& [name, figure] : zorvek::plots::examples::allFigures()) {
        zorvek::plots::saveFigure(figure, dir / name);
        std::cout << (dir / name).string() << ".png, .svg\n";
    }
    return 0;
}
