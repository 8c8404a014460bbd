# The Ed25519 keys that the program trusts to sign tickets, and the key pair of the local stage.

set(HALVORUNE_TICKET_KEY_1 "" CACHE STRING "The service's public ticket key 1, as 64 hexadecimal digits")
set(HALVORUNE_TICKET_KEY_2 "" CACHE STRING "The service's public ticket key 2, as 64 hexadecimal digits")

# A DER file of an Ed25519 key ends with the 32 raw bytes.
function(halvorune_read_raw_key file variable)
    file(SIZE ${file} size)
    math(EXPR offset "${size} - 32")
    file(READ ${file} key OFFSET ${offset} HEX)
    set(${variable} ${key} PARENT_SCOPE)
endfunction()

# The local stage's key pair, made once for the clone and kept outside every build folder, so that the
# Linux and the Windows builds trust the same stage; it is never committed (build/ is ignored).
set(HALVORUNE_STAGE_KEYS_DIR "${PROJECT_SOURCE_DIR}/build/stage-keys" CACHE PATH
    "The folder of the local stage's ticket key pair, shared by the build folders of this clone")

function(halvorune_make_stage_keys)
    set(folder ${HALVORUNE_STAGE_KEYS_DIR})
    set(private ${folder}/stage_ticket_key.der)
    set(public ${folder}/stage_ticket_key.pub.der)
    file(MAKE_DIRECTORY ${folder})
    # Two build folders configured at once must not make two pairs.
    file(LOCK ${folder}/.lock GUARD FUNCTION TIMEOUT 60)
    if(NOT EXISTS ${private} OR NOT EXISTS ${public})
        # A build folder that made its own pair before keeps the stage that it built working.
        set(old_private ${PROJECT_BINARY_DIR}/stage_ticket_key.der)
        set(old_public ${PROJECT_BINARY_DIR}/stage_ticket_key.pub.der)
        if(EXISTS ${old_private} AND EXISTS ${old_public})
            file(RENAME ${old_private} ${private})
            file(RENAME ${old_public} ${public})
        else()
            execute_process(COMMAND openssl genpkey -algorithm ed25519 -outform DER -out ${private}
                            COMMAND_ERROR_IS_FATAL ANY)
            execute_process(COMMAND openssl pkey -inform DER -in ${private} -pubout -outform DER -out ${public}
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endif()
    # A new pair, or one moved in, is a new key compiled into the programs.
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${private} ${public})
    halvorune_read_raw_key(${private} private_key)
    halvorune_read_raw_key(${public} public_key)
    set(stage_private_key ${private_key} PARENT_SCOPE)
    set(stage_public_key ${public_key} PARENT_SCOPE)
endfunction()

foreach(id 1 2)
    set(ticket_key_${id} "${HALVORUNE_TICKET_KEY_${id}}")
    string(LENGTH "${ticket_key_${id}}" length)
    if(length GREATER 0 AND NOT (length EQUAL 64 AND ticket_key_${id} MATCHES "^[0-9A-Fa-f]+$"))
        message(FATAL_ERROR "HALVORUNE_TICKET_KEY_${id} must be 64 hexadecimal digits")
    endif()
endforeach()

if(HALVORUNE_DEVELOPMENT_TOOLS OR NOT HALVORUNE_RELEASE_BUILD)
    halvorune_make_stage_keys()
endif()

if(NOT HALVORUNE_RELEASE_BUILD AND ticket_key_1 STREQUAL "")
    set(ticket_key_1 ${stage_public_key})
elseif(ticket_key_1 STREQUAL "" AND ticket_key_2 STREQUAL "")
    message(WARNING "Neither HALVORUNE_TICKET_KEY_1 nor HALVORUNE_TICKET_KEY_2 is set: "
                    "this release build trusts no ticket, so it can neither stream nor watch.")
endif()
