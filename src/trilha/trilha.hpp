#pragma once
// Knowledge trails: dated, ordered lists of steps about one subject (a person's life, a thing's history, the
// stages of a process, the discoveries of a class of objects), built from Wikipedia and Wikidata and streamed
// live to the page. This header gathers the module's faces.

#include "trilha/afirmacoes.hpp"
#include "trilha/ao_vivo.hpp"
#include "trilha/artigo.hpp"
#include "trilha/data.hpp"
#include "trilha/fatos.hpp"
#include "trilha/itens.hpp"
#include "trilha/json.hpp"
#include "trilha/marcadores.hpp"
#include "trilha/passo.hpp"
#include "trilha/registros.hpp"
#include "trilha/textos.hpp"
