// Symbol visibility of the sibling model libraries.
#pragma once

#define MODELS_EXPORT __attribute__((visibility("default")))
