#pragma once
// Test switch QEL_3D_CABECA_FALSA, read only by a test build (cabeca_falsa_de_teste.cpp; a product build's
// cabeca_falsa_de_produto.cpp reads nothing): the shell page's 3D script then moves a made-up head along a fixed
// path instead of opening the camera, for the real-app tests that look at the drawing and not at the camera. Its
// own switch, so a test with the test log on still runs the real head tracking through the camera.

namespace qel::profundidade {

// Whether the 3D photos follow the made-up head instead of the camera; false in a product build.
[[nodiscard]] bool cabeca_falsa_pedida();

}  // namespace qel::profundidade
