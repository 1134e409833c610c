# Deployment settings. The build writes them into kestrin-settings.json in the program folder,
# which the program reads at start. The defaults point at the local stand-in services
# (tools/standin), so a fresh build runs without the real backend.
set(KESTRIN_STANDIN_PORT 8443 CACHE STRING "Port of the local stand-in services")
set(_standin "https://127.0.0.1:${KESTRIN_STANDIN_PORT}")
set(_standin_addresses KESTRIN_BASE_URL KESTRIN_SHOP_BASE_URL KESTRIN_SPEECH_BASE_URL KESTRIN_VOICE_SAMPLE_BASE_URL
  KESTRIN_DOWNLOAD_PAGE_URL KESTRIN_MANUAL_PAGE_URL KESTRIN_HELP_PAGE_URL)
# A port changed in a folder configured before moves the addresses that still point at the
# stand-in's old port; an address set to anything else stays as it was set.
if(DEFINED KESTRIN_STANDIN_PORT_CONFIGURED AND NOT KESTRIN_STANDIN_PORT_CONFIGURED STREQUAL KESTRIN_STANDIN_PORT)
  set(_old_standin "https://127.0.0.1:${KESTRIN_STANDIN_PORT_CONFIGURED}")
  foreach(_address ${_standin_addresses})
    string(FIND "${${_address}}/" "${_old_standin}/" _at)
    if(_at EQUAL 0)
      string(LENGTH "${_old_standin}" _old_length)
      string(SUBSTRING "${${_address}}" ${_old_length} -1 _rest)
      set_property(CACHE ${_address} PROPERTY VALUE "${_standin}${_rest}")
    endif()
  endforeach()
endif()
set(KESTRIN_STANDIN_PORT_CONFIGURED "${KESTRIN_STANDIN_PORT}" CACHE INTERNAL "The port the stand-in addresses point at")
set(KESTRIN_BASE_URL "${_standin}" CACHE STRING "Generation backend base address")
set(KESTRIN_SHOP_BASE_URL "${_standin}/shop" CACHE STRING "Web shop base address (home page)")
set(KESTRIN_SPEECH_BASE_URL "${_standin}/speech" CACHE STRING "Speech service base address")
set(KESTRIN_VOICE_SAMPLE_BASE_URL "${_standin}" CACHE STRING "Base address of the public voice samples")
set(KESTRIN_DOWNLOAD_PAGE_URL "${_standin}/shop/download/" CACHE STRING "Download page of new versions")
set(KESTRIN_MANUAL_PAGE_URL "${_standin}/shop/manual/" CACHE STRING "Online manual")
set(KESTRIN_HELP_PAGE_URL "${_standin}/shop/help/" CACHE STRING "Online help page")
set(KESTRIN_CONTACT_EMAIL "help@kestrin.example" CACHE STRING "Contact e-mail address")
set(KESTRIN_EXTRA_CA_FILE "${CMAKE_BINARY_DIR}/standin/ca.pem" CACHE STRING
    "Extra trusted CA file (PEM), besides the system's; empty for none")
set(KESTRIN_TAGGER_LEXICON_DIR "/usr/share/perl5/Lingua/EN/Tagger" CACHE PATH
    "Folder of the part-of-speech tagger's lexicon (words.yml, tags.yml, unknown.yml)")
# The signing key of the speech-key request is a secret: it is never in the source. Unless the
# builder gives one, each build tree draws its own, and the stand-in reads the same settings file.
if(NOT KESTRIN_SPEECH_SIGNING_KEY)
  string(RANDOM LENGTH 48 ALPHABET "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" _key)
  set(KESTRIN_SPEECH_SIGNING_KEY "${_key}" CACHE STRING "HS256 key of the speech-key request")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrin-settings.json.in ${KESTRIN_PROGRAM_DIR}/kestrin-settings.json @ONLY)
file(CHMOD ${KESTRIN_PROGRAM_DIR}/kestrin-settings.json PERMISSIONS OWNER_READ OWNER_WRITE)
