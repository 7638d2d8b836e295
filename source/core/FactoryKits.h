#pragma once

// The sixteen built-in kits: a name from a groove style and the instrument code of each of
// the eight tracks. A factory kit sets instruments only; keys and parameters stay.

#include <array>
#include <cstring>

struct FactoryKit
{
    const char* name;
    std::array<const char*, 8> codes; // tracks 1 to 8
    const char* why;                  // what a player of the style reaches for
};

namespace FactoryKits
{
// In menu order; the menu id of a kit is its index + 1.
// clang-format off
inline constexpr std::array<FactoryKit, 16> kits { {
    { "Samba Lento", { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" },
      "the default: slow samba with surdo, kick, tamborim, low and high pandeiro, ganzá and two cuícas" },
    { "Samba", { "Surdo", "Surdo2", "Caixa", "Tamb", "Pand1", "Agogo1", "Choc", "Cuica1" },
      "escola de samba core: marcação surdos, caixa, tamborim, pandeiro, agogô, chocalho, cuíca" },
    { "Samba PA", { "Surdo", "PanL", "Pand2", "Tamb", "Reco", "Repiq", "Choc", "Claps" },
      "samba de pagode in a roda: surdo, pandeiro low and slap, tamborim, reco-reco, repique de mão, ganzá, palmas" },
    { "Samba Reggae", { "Surdo", "Surdo2", "Alfaia", "Repiq", "Caixa", "Timbal", "Agogo2", "Choc" },
      "Bahian samba-reggae: fundo and dobra surdos, a third deep drum, repique, caixa, timbal, agogô, chocalho" },
    { "Batucada", { "Surdo", "Caixa", "Repiq", "Tamb", "Agogo1", "Choc", "Cuica1", "Apito1" },
      "the bateria: surdo, caixa, repinique, tamborim, agogô, chocalho, cuíca and the mestre's apito" },
    { "Samba de Roda", { "Atabaq", "PanL", "Pand1", "Agogo2", "Hat", "Claps", "Reco", "Choc" },
      "Recôncavo samba de roda: atabaque, pandeiros, agogô, prato-e-faca, palmas, reco-reco, chocalho" },
    { "Partido Alto", { "Surdo", "Atabaq", "PanL", "Pand2", "Tamb", "Reco", "Shaker", "Claps" },
      "partido alto at the table: surdo, tan-tan, pandeiro open and slapped, tamborim, reco-reco, ganzá, palmas" },
    { "Muzenza", { "Surdo", "Surdo2", "Repiq", "Timbal", "Cmar", "AgoLow", "Shaker", "Apito2" },
      "bloco afro groove: two surdos, repique, timbal, a dry caixa, low agogô, shaker and the whistle" },
    { "Bossa Nova", { "Bdrum", "SDSam", "HiHat", "OpenH", "Shaker", "Clave", "Casc", "Tamb" },
      "bossa on the kit: soft kick, cross-stick snare, closed and open hats, ganzá, clave pattern, shell and tamborim" },
    { "Afro", { "Atabaq", "Conga1", "Conga2", "Agui1", "Agui2", "AgoIxe", "Ago3", "Choc" },
      "candomblé: rum, rumpi and lé drums, two aguidavi sticks, agogô (gã) bells and a shaker" },
    { "Afro2", { "Alfaia", "Cmar", "AgoLow", "Choc", "Shaker", "Atabaq", "Timbal", "Apito1" },
      "maracatu nação: alfaias, caixa de maracatu, gonguê, mineiro, ganzá, atabaque, timbal, the mestre's apito" },
    { "Ixexa", { "BDIxexa", "HHixe", "Agogo1", "Atabaq", "Conga1", "Conga2", "Shaker", "Agogo2" },
      "ijexá: the kit's kick and foot hat, the gã's high and low bells, atabaques, xequerê" },
    { "Rumba", { "Conga1", "Conga2", "BongoHi", "Clave", "Casc", "Madei", "Shaker", "Claps" },
      "Cuban rumba: tumbadora and segundo, a high quinto, clave, catá, palitos, shekere, palmas" },
    { "Bolero", { "Bongo1", "Bongo2", "Conga1", "Conga2", "Guiro", "Shaker", "Clave", "Casc" },
      "bolero: bongós, conga, güiro, maracas, clave and a soft cáscara" },
    { "Guaguanco", { "Conga1", "Conga2", "BongoHi", "Cajon1", "Cajon3", "Clave", "Casc", "Madei" },
      "guaguancó, rumba de cajón style: congas, quinto, cajón bass and slap, clave, catá, palitos" },
    { "Salsa", { "Conga1", "Conga2", "Bongo1", "Timbal", "Cowgui", "Clave", "Guiro", "Shaker" },
      "salsa: congas, bongó, timbal, campana, clave, güiro, maracas" },
} };
// clang-format on

// The kit with this exact name, or null.
inline const FactoryKit* findByName (const char* name)
{
    for (const auto& kit : kits)
        if (std::strcmp (kit.name, name) == 0)
            return &kit;

    return nullptr;
}
} // namespace FactoryKits
