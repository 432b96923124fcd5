// The pictures behind the icon names, drawn in code.
#pragma once

#include "platform/iconlib/IconCanvas.h"

namespace corvane {

/// Badges drawn over a person icon for its variants.
enum class Badge { None, Posix, Apple };

IconCanvas DrawTop();
IconCanvas DrawCountry();
IconCanvas DrawLocality();
IconCanvas DrawOrganization();
IconCanvas DrawOrgUnit();
IconCanvas DrawDomain();
IconCanvas DrawPerson(Color shirt, bool tie, Badge badge);
IconCanvas DrawGroup();
IconCanvas DrawWorkstation();
IconCanvas DrawWorkstationGroup(bool zen);
IconCanvas DrawAlias();
IconCanvas DrawVolume();
IconCanvas DrawServer(Color front);
IconCanvas DrawTreeRoot();
IconCanvas DrawUnknown(bool page);
IconCanvas DrawPrinter();
IconCanvas DrawQueue(bool print);
IconCanvas DrawProfile();
IconCanvas DrawDirectoryMap();
IconCanvas DrawTemplate();
IconCanvas DrawComputer();
IconCanvas DrawBadgeAlone(Badge badge);
IconCanvas DrawKey();
IconCanvas DrawMetalKey(Color metal);
IconCanvas DrawShadowKey();
IconCanvas DrawDomainComponent();
IconCanvas DrawResource();
IconCanvas DrawRole();
IconCanvas DrawPosixGroup();

}  // namespace corvane
