#include "panel/MainComponent.h"

void MainComponent::loadImages() {}
