#pragma once
// The site tabs whose page now shows a 3D photo: the tab's 3D script says when its first canvas is drawn over a
// photo ("qel-3d-fotos:1") and when its last one goes ("qel-3d-fotos:0"). The head position, read from the person's
// camera, goes only to these: a page with no 3D photo has no use for it. A new document in the tab, or its close,
// forgets it. Main thread.
#include <string_view>

namespace qel {
struct Aplicacao;
}

namespace qel::profundidade {

void tres_d_fotos_na_aba(Aplicacao& app, std::string_view rotulo, bool tem);
[[nodiscard]] bool tres_d_aba_tem_fotos(const Aplicacao& app, std::string_view rotulo);

}  // namespace qel::profundidade
