// The generated models: each is a set of parts, one texture per part, written
// as one mesh file per part and a hierarchy file that names them.
#pragma once

#include "Builder.h"

#include <deque>
#include <string>
#include <vector>

struct Part {
    std::string name;    // file-name suffix of the part
    std::string texture; // file under data\maps\ (.jpg)
    MeshBuilder mesh;
};

struct Model {
    std::deque<Part> parts; // references to parts stay valid as parts are added

    MeshBuilder& Get(const std::string& name, const std::string& texture);
};

// How a ship becomes its wreck: tilted, lower, dented, burnt textures.
struct WreckStyle {
    float roll = 0.3f;
    float pitch = 0.1f;
    float sink = 0.1f;
    float dent = 0.02f;
    float tear = 0.3f; // share of the triangles of torn parts dropped
};
Model MakeWreck(const Model& model, const WreckStyle& style, int seed);

// Sea ships: era 0 galleys, era 1 sailing ships; size 1..4 cells.
Model Galley(int size);
Model SailShip(int size);
// Space craft: era 0 of today, era 1 of the future.
Model Spacecraft(int size);
Model Starship(int size);

// Scenery.
MeshBuilder Water(float size, int cells, float repeat);
MeshBuilder SkyDome(float radius, bool full);
MeshBuilder Island(int seed, float radius, float height);
MeshBuilder Lighthouse();
MeshBuilder Asteroid(int seed, float radius);
MeshBuilder Planet(float radius);
MeshBuilder Ring(float inner, float outer);
MeshBuilder Station();
MeshBuilder Border();
MeshBuilder Gull();
MeshBuilder MirrorBelowWater(const MeshBuilder& mesh);

// Shots, flying along their local +y.
MeshBuilder Ball();
MeshBuilder Bomb();
MeshBuilder Rocket();
MeshBuilder LightBolt();
