# SPDX-License-Identifier: MIT
# bash completion for orvikcrypto
_orvikcrypto() {
    local cur prev verb word
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in encrypt | decrypt) verb=$word ;; esac
    done
    if [[ -z $verb ]]; then
        COMPREPLY=($(compgen -W "encrypt decrypt --help --version" -- "$cur"))
        return
    fi
    case $prev in
        -o | --output | --key-file | --rejects | --known-value)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --in-format | --out-format)
            COMPREPLY=($(compgen -W "raw hex base64" -- "$cur"))
            return ;;
        --key-format)
            COMPREPLY=($(compgen -W "text binary hex" -- "$cur"))
            return ;;
        --escapes)
            COMPREPLY=($(compgen -W "postgres mysql" -- "$cur"))
            return ;;
        --key-env)
            COMPREPLY=($(compgen -e -- "$cur"))
            return ;;
        --field | --delimiter | --null | --codepage)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        local options="-o --output --in-format --out-format --bytes --uppercase --records --field
            --delimiter --csv --quotes-are-data --ragged --escapes --ini --header --null --keep-going --rejects
            --key-file --key-env --key-format -f --force --no-progress --codepage -h --help --version"
        [[ $verb == encrypt ]] && options+=" --allow-zero-loss"
        [[ $verb == decrypt ]] && options+=" --check-key --known-value"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _orvikcrypto orvikcrypto
