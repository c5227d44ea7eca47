# bash completion for vartek: commands, options, controller names from the
# configurator's directory, files where a command takes one.
# The words come from the program itself (vartek --complete WHAT), so they
# follow the program it completes for.

_vartek_words()
{
    local exe=$1 what=$2
    "$exe" --complete "$what" 2>/dev/null
}

_vartek()
{
    local exe=${COMP_WORDS[0]}
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --name=value: bash splits the word at "=".
    if [[ $cur == "=" ]]; then
        cur=
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    command -v -- "$exe" >/dev/null 2>&1 || exe=vartek
    COMPREPLY=()

    local valueopts
    valueopts=" $(_vartek_words "$exe" value-options | tr '\n' ' ') -o "

    # The value of an option.
    if [[ $prev == --* || $prev == -o ]] && [[ $valueopts == *" $prev "* ]]; then
        case $prev in
        --controller)
            local name
            while IFS= read -r name; do
                [[ -n $name && $name == "$cur"* ]] && COMPREPLY+=("${name// /\\ }")
            done < <(_vartek_words "$exe" controllers)
            ;;
        -o | --output | --csv | --capture | --auth-file | --config)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        --serial)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -W "$(printf 'COM%d ' {1..16})" -- "$cur"; [[ $cur == /* ]] && compgen -f -- "$cur")
            ;;
        esac
        return 0
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_vartek_words "$exe" options) -o -q -h" -- "$cur")
        return 0
    fi

    # The command: the first word that is neither an option nor its value.
    local i word command= position=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == "=" ]]; then
            continue
        elif [[ $word == -* ]]; then
            if [[ ${COMP_WORDS[i + 1]} == "=" ]]; then
                ((i += 2))
            elif [[ $valueopts == *" $word "* ]]; then
                ((i++))
            fi
        elif [[ -z $command ]]; then
            command=$word
        else
            ((position++))
        fi
    done

    if [[ -z $command || $command == help && $position == 0 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_vartek_words "$exe" commands)" -- "$cur")
        return 0
    fi
    case $command in
    time | modes)
        ((position == 0)) && mapfile -t COMPREPLY < <(compgen -W "get set" -- "$cur")
        ;;
    relay)
        ((position == 1)) && mapfile -t COMPREPLY < <(compgen -W "off on pulse" -- "$cur")
        ;;
    upload | firmware)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    esac
    return 0
}

complete -F _vartek vartek
