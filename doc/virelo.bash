# Bash completion for virelo: its options, the values of the options that take
# a word from a list, and table files (*.dbf in any case) and directories.
_virelo() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $cur in
    --export=*) COMPREPLY=($(compgen -W "csv tsv jsonl sqlite sql" -- "${cur#--export=}")); return ;;
    --dialect=*) COMPREPLY=($(compgen -W "sqlite postgres" -- "${cur#--dialect=}")); return ;;
    --mode=*) COMPREPLY=($(compgen -W "3 7 259 263" -- "${cur#--mode=}")); return ;;
    --codepage=*)
      COMPREPLY=($(compgen -W "437 737 850 852 857 860 861 862 863 865 866 874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258 8859-1 8859-2 8859-5 8859-7 8859-15 utf-8" -- "${cur#--codepage=}"))
      return ;;
    --output=*|--printer=*) COMPREPLY=($(compgen -f -- "${cur#*=}")); return ;;
  esac
  case $prev in
    -o|--output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --find|--and|--first|--last|--table|--threads|--field|--order|--sort|--where|--summary) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-e --exact-case -n --record-view -3 -7 -259 --mode= --codepage= --printer=
      --skip-deleted --memo -P --regex --field --bytes --threads= --structure --json --find --and --first --last --export= --crlf --deleted
      --strict -o --output= --table --replace --dialect= -r --recursive -H --with-filename --no-filename
      -l --files-with-matches -c --count --quiet --order --sort --where --summary
      --no-mouse -h --help --version" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
    return
  fi
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[dD][bB][fF]' -- "$cur"))
  compopt -o filenames
}
complete -F _virelo virelo
