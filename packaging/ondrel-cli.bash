# bash completion for ondrel-cli
_ondrel_cli() {
  local cur prev command
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  command=${COMP_WORDS[1]}
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "compress decompress info psnr --help --version" -- "$cur")
    return
  fi
  case "$prev" in
    --sample) mapfile -t COMPREPLY < <(compgen -W "h1v1 h2v1 h2v2" -- "$cur"); return ;;
    --wavelet) mapfile -t COMPREPLY < <(compgen -W "std-haar nonstd-haar daub4 daub6 daub8" -- "$cur"); return ;;
    --schema) mapfile -t COMPREPLY < <(compgen -W "one-step by-subband by-subband-space" -- "$cur"); return ;;
    --block) mapfile -t COMPREPLY < <(compgen -W "4 8 16 32 64 128 256 512 1024 2048" -- "$cur"); return ;;
    --scale) mapfile -t COMPREPLY < <(compgen -W "1/1 1/2 1/4 1/8 1/16 1/32" -- "$cur"); return ;;
    -o | --output | --recon) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    -j | --jobs | --keep | --bits-gray | --bits-color | --steps-gray | --steps-color | \
      --target-size | --target-psnr) return ;;
  esac
  local options="-h --help"
  case "$command" in
    compress) options+=" -o --output -f --force -j --jobs --json --recon --optimize --sample --block
                --wavelet --schema --keep --bits-gray --bits-color --steps-gray --steps-color
                --target-size --target-psnr" ;;
    decompress) options+=" -o --output -f --force -j --jobs --json --scale" ;;
    info) options+=" --json" ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [ "$command" = decompress ] || [ "$command" = info ]; then
    mapfile -t COMPREPLY < <(compgen -f -X '!*.let' -- "$cur"; compgen -d -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _ondrel_cli ondrel-cli
